// The band rows of the grid with the dividers between them, and each band's own controls in its
// row: rate, mix (depth), step count.
import { el, rangeInput } from "./dom.js";
import { createDivider } from "./dividers.js";
import { asOneEdit, editStarts } from "./edit-history.js";
import { openEuclideanPanel } from "./band-panel.js";
import { toggleEuclideanMode, updateEuclideanGrid } from "./euclidean.js";
import { attachCells, clearBand, createStepCells, isEuclideanDisplay, randomizeBand, setBandStepCount, updateStepVisibility } from "./grid.js";
import { toggleMute, toggleSolo } from "./mute-solo.js";
import { copyBandPattern, pasteBandPattern } from "./pattern-clipboard.js";
import { NUM_BANDS, RATE_ITEMS, bandState, bands, freqParamOrder } from "./params.js";

// The container stacks in reverse: the first child is drawn at the bottom, so SUB sits low and
// HIGH on top, between the low and high boundaries.
export function renderGrid() {
    const container = document.getElementById("grid-container");
    container.replaceChildren();

    freqParamOrder.forEach((paramId, i) => {
        container.appendChild(createDivider(paramId));
        if (i < NUM_BANDS)
            container.appendChild(createBandRow(bands[i]));
    });

    attachCells(container);
}

function createBandRow(band) {
    const b = band.id;
    const row = el("div", { className: "band-row" });
    row.dataset.band = String(b);

    row.appendChild(createBandLabel(band));
    row.appendChild(createStepCells(b));
    row.appendChild(createLaneActions(b));
    row.appendChild(createBandRateDropdown(band));
    row.appendChild(createBandMix(band));

    const mode = el("div", {
        className: "band-mode", id: `mode-${b}`, text: "Manual",
        tooltip: "Mode: Click to toggle between Manual (draw your own pattern) and Euclidean (algorithmically generated rhythm).",
    });
    mode.addEventListener("click", () => toggleEuclideanMode(b));
    row.appendChild(mode);

    const expand = el("button", {
        className: "band-expand-btn visible", id: `expand-${b}`, text: "▶",
        tooltip: "Expand: Opens the band controls panel (Phase, Steps, and Euclidean settings).",
    });
    expand.addEventListener("click", () => openEuclideanPanel(b));
    row.appendChild(expand);

    return row;
}

function createBandLabel(band) {
    const b = band.id;
    const label = el("div", {
        className: "band-label",
        tooltip: `${band.name} band: Shows the frequency range for this band. Frequencies are set by the crossover sliders between bands.`,
    });
    const top = el("div", { className: "band-label-top" });
    top.appendChild(el("strong", { text: band.name }));

    const mute = el("button", {
        className: "ms-btn mute-btn", id: `mute-${b}`, text: "M", title: `Mute ${band.name} band`,
        tooltip: `Mute: Bypass the ${band.name} band sequencer (pass audio through unaffected).`,
    });
    mute.addEventListener("click", (e) => { e.stopPropagation(); toggleMute(b); });

    const solo = el("button", {
        className: "ms-btn solo-btn", id: `solo-${b}`, text: "S", title: `Solo ${band.name} band`,
        tooltip: `Solo: Mute all other bands so only ${band.name} is sequenced. Click again to unsolo.`,
    });
    solo.addEventListener("click", (e) => { e.stopPropagation(); toggleSolo(b); });

    top.append(mute, solo);
    label.append(top, el("span", { className: "freq-range", id: `freq-${b}` }));
    return label;
}

function createLaneActions(b) {
    const lane = el("div", { className: "lane-actions" });
    const clear = el("button", {
        className: "lane-btn clear-btn", text: "⌀", title: "Clear all steps",
        tooltip: "Clear: Resets all steps in this band to OFF.",
    });
    clear.addEventListener("click", () => clearBand(b));
    const random = el("button", {
        className: "lane-btn random-btn", text: "⚄", title: "Randomize steps",
        tooltip: "Random: Fills steps with a random pattern (50% probability per step).",
    });
    random.addEventListener("click", () => randomizeBand(b));

    const copy = el("button", {
        className: "lane-btn copy-btn", id: `copy-${b}`, text: "❐", title: `Copy ${bands[b].name} pattern`,
        tooltip: "Copy: Copies this band's pattern (its step levels, and its Euclidean settings in Euclidean mode) to paste onto another band.",
    });
    copy.addEventListener("click", () => copyBandPattern(b));
    const paste = el("button", {
        className: "lane-btn paste-btn", id: `paste-${b}`, text: "⤓", title: "Paste pattern",
        tooltip: "Paste: Replaces this band's pattern with the copied one. Undo takes it back.",
    });
    paste.disabled = true;
    paste.addEventListener("click", () => pasteBandPattern(b));

    lane.append(clear, random, copy, paste);
    return lane;
}

function createBandRateDropdown(band) {
    const select = el("select", {
        className: "band-rate-dropdown", id: `band-rate-${band.id}`,
        tooltip: `${band.name} Rate: Override the global rate for this band. "Global" follows the main Rate knob. Set a specific division for polymetric sequencing.`,
    });
    ["Global", ...RATE_ITEMS].forEach((text, i) => {
        const option = el("option", { text });
        option.value = String(i);
        select.appendChild(option);
    });
    return select;
}

function createBandMix(band) {
    const b = band.id;
    const mix = el("div", {
        className: "band-mix",
        tooltip: `${band.name} Mix: Controls how much the volume drops on OFF steps. At 100%, OFF steps are fully silent. At 0%, no gating occurs.`,
    });
    const slider = rangeInput({ className: "band-mix-slider", id: `band-mix-${b}`, min: 0, max: 100, value: 100 });
    mix.append(el("label", { text: "Mix" }), slider);

    const depth = bandState(b, "_depth");
    if (depth) {
        const pull = () => { slider.value = Math.round(depth.getNormalisedValue() * 100); };
        depth.valueChangedEvent.addListener(pull);
        pull();
        slider.addEventListener("input", () => {
            editStarts(slider);
            depth.setNormalisedValue(Number(slider.value) / 100);
        });
    }
    return mix;
}

// ---------------------------------------------------------------------------
// Band rate drop-downs: index 0 follows the global rate.

export function initializeBandRateDropdowns() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const rateState = bandState(b, "_rate");
        const select = document.getElementById(`band-rate-${b}`);
        if (!rateState || !select)
            continue;
        const pull = () => { select.selectedIndex = rateState.getChoiceIndex(); };
        rateState.valueChangedEvent.addListener(pull);
        pull();
        select.addEventListener("change", () => asOneEdit(() => rateState.setChoiceIndex(select.selectedIndex)));
    }
}

// ---------------------------------------------------------------------------
// Each band's own step count: the cells it shows and, in Euclidean display, its pattern length.

export function initializeBandStepsListeners() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const s = bandState(b, "_steps");
        if (!s)
            continue;
        setBandStepCount(b, Math.round(s.getScaledValue()));
        s.valueChangedEvent.addListener(() => {
            setBandStepCount(b, Math.round(s.getScaledValue()));
            updateStepVisibility();
            if (isEuclideanDisplay(b))
                updateEuclideanGrid(b);
        });
    }
    updateStepVisibility();
}
