// Mute and solo, both through the band enable parameters. The solo lives only in the page.
import { asOneEdit, onHistoryApplied } from "./edit-history.js";
import { NUM_BANDS, bandState } from "./params.js";

let soloedBand = -1;
const preSoloEnables = [true, true, true, true];

function isBandEnabled(b) {
    const enable = bandState(b, "_enable");
    return enable ? enable.getValue() === true : true;
}

export function toggleMute(b) {
    const enable = bandState(b, "_enable");
    if (!enable)
        return;
    const wasEnabled = enable.getValue() === true;
    asOneEdit(() => enable.setValue(!wasEnabled));
    if (soloedBand === b && wasEnabled) {
        soloedBand = -1;
        updateAllSoloVisuals();
    }
    updateMuteVisual(b);
}

// A second solo remembers the enables as they are then, so un-soloing goes back to that state.
export function toggleSolo(b) {
    asOneEdit(() => setSolo(b));
    for (let i = 0; i < NUM_BANDS; i++)
        updateMuteVisual(i);
    updateAllSoloVisuals();
}

function setSolo(b) {
    if (soloedBand === b) {
        for (let i = 0; i < NUM_BANDS; i++) {
            const enable = bandState(i, "_enable");
            if (enable)
                enable.setValue(preSoloEnables[i]);
        }
        soloedBand = -1;
    } else {
        for (let i = 0; i < NUM_BANDS; i++)
            preSoloEnables[i] = isBandEnabled(i);
        for (let i = 0; i < NUM_BANDS; i++) {
            const enable = bandState(i, "_enable");
            if (enable)
                enable.setValue(i === b);
        }
        soloedBand = b;
    }
}

function updateMuteVisual(b) {
    const disabled = !isBandEnabled(b);
    const mute = document.getElementById(`mute-${b}`);
    if (mute)
        mute.classList.toggle("active", disabled);
    const row = document.querySelector(`.band-row[data-band="${b}"]`);
    if (row)
        row.classList.toggle("muted", disabled);
}

function updateAllSoloVisuals() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const solo = document.getElementById(`solo-${b}`);
        if (solo)
            solo.classList.toggle("active", b === soloedBand);
    }
}

// Host changes, presets and the echoes of the page's own clicks: a soloed band that is turned
// off ends the solo.
export function initializeMuteSoloListeners() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const enable = bandState(b, "_enable");
        if (!enable)
            continue;
        enable.valueChangedEvent.addListener(() => {
            updateMuteVisual(b);
            if (soloedBand >= 0 && !isBandEnabled(soloedBand)) {
                soloedBand = -1;
                updateAllSoloVisuals();
            }
        });
        updateMuteVisual(b);
    }

    // An undo or redo that sets band enables leaves the page's solo behind: the page forgets it.
    onHistoryApplied((ids) => {
        if (soloedBand >= 0 && ids.some((id) => id.endsWith("_enable"))) {
            soloedBand = -1;
            updateAllSoloVisuals();
        }
    });
}
