// The band controls panel that a row's expand button opens: Euclidean steps, pulses and offset,
// phase, and the band's own step count. It is read from the parameters when it opens.
import { editStarts, onHistoryApplied } from "./edit-history.js";
import { bandState, bands } from "./params.js";

const PANEL_ROWS = [
    { id: "euc-steps", suffix: "_euc_steps", toNormalised: (v) => (v - 1) / 31 },
    { id: "euc-pulses", suffix: "_euc_pulses", toNormalised: (v) => (v - 1) / 31 },
    { id: "euc-offset", suffix: "_euc_offset", toNormalised: (v) => v / 31 },
    { id: "euc-phase", suffix: "_phase_offset", toNormalised: (v) => v / 31 },
];

export function setupEuclideanPanel() {
    const panel = document.getElementById("euclidean-panel");
    const close = document.getElementById("euc-close");
    if (panel && close)
        close.addEventListener("click", () => panel.classList.remove("visible"));

    // An undo or redo shows in the open panel at once; host changes do not (the panel is read
    // when it opens).
    onHistoryApplied(() => {
        if (panel && panel.classList.contains("visible") && shownBand >= 0)
            syncEuclideanControls(shownBand);
    });
}

let shownBand = -1;

export function openEuclideanPanel(b) {
    const panel = document.getElementById("euclidean-panel");
    document.getElementById("euc-band-title").textContent = `${bands[b].name} Band Controls`;
    shownBand = b;
    syncEuclideanControls(b);
    panel.classList.add("visible");
}

const bandStepsText = (n) => (n === 0 ? "Global" : String(n));

// Each slider gets band b's value and a single input handler, replacing the last band's.
function syncEuclideanControls(b) {
    for (const row of PANEL_ROWS) {
        const slider = document.getElementById(row.id);
        const display = document.getElementById(row.id + "-value");
        const param = bandState(b, row.suffix);
        if (!slider || !param)
            continue;
        const show = () => { if (display) display.textContent = String(Math.round(param.getScaledValue())); };
        slider.value = param.getScaledValue();
        show();
        slider.oninput = () => {
            editStarts(slider);
            param.setNormalisedValue(row.toNormalised(Number(slider.value)));
            show();
        };
    }

    const slider = document.getElementById("euc-band-steps");
    const display = document.getElementById("euc-band-steps-value");
    const param = bandState(b, "_steps");
    if (!slider || !param)
        return;
    const current = Math.round(param.getScaledValue());
    slider.value = current;
    if (display) display.textContent = bandStepsText(current);
    slider.oninput = () => {
        editStarts(slider);
        let v = Math.trunc(Number(slider.value));
        // A count of 1 means the same as 0 (follow the global count): skip it.
        if (v === 1) v = 0;
        slider.value = v;
        param.setNormalisedValue(v / 32);
        if (display) display.textContent = bandStepsText(v);
    };
}
