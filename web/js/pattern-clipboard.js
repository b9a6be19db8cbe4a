// Copy and paste of a band's pattern onto another band: its 32 step levels and, when it plays a
// Euclidean pattern, its Euclidean switch, steps, pulses and offset. A paste is one step of the
// undo history. The copy lives as long as the page.
import { asOneEdit } from "./edit-history.js";
import { setBandLevels } from "./grid.js";
import { NUM_BANDS, NUM_STEPS, bandState, bands, stepLevel } from "./params.js";

const EUCLIDEAN_SUFFIXES = ["_euc_steps", "_euc_pulses", "_euc_offset"];

// { from: band name, levels: 32 levels, euclidean: normalised values by suffix, or null }
let copied = null;

const pasteButton = (b) => document.getElementById(`paste-${b}`);

function isEuclidean(b) {
    const eucOn = bandState(b, "_euc_on");
    return eucOn ? eucOn.getValue() === true : false;
}

export function copyBandPattern(b) {
    const levels = Array.from({ length: NUM_STEPS }, (_, s) => stepLevel(b, s));
    let euclidean = null;
    if (isEuclidean(b)) {
        euclidean = {};
        for (const suffix of EUCLIDEAN_SUFFIXES) {
            const state = bandState(b, suffix);
            if (state)
                euclidean[suffix] = state.getNormalisedValue();
        }
    }
    copied = { from: bands[b].name, levels, euclidean };

    for (let i = 0; i < NUM_BANDS; i++) {
        const button = pasteButton(i);
        if (button) {
            button.disabled = false;
            button.title = `Paste ${copied.from} pattern`;
        }
    }
}

// The band plays the copied pattern: a copy of a manual band turns Euclidean mode off.
export function pasteBandPattern(b) {
    if (!copied)
        return;
    const { levels, euclidean } = copied;
    asOneEdit(() => {
        setBandLevels(b, levels);
        const eucOn = bandState(b, "_euc_on");
        if (eucOn && eucOn.getValue() !== (euclidean !== null))
            eucOn.setValue(euclidean !== null);
        if (euclidean)
            for (const [suffix, value] of Object.entries(euclidean)) {
                const state = bandState(b, suffix);
                if (state)
                    state.setNormalisedValue(value);
            }
    });
}
