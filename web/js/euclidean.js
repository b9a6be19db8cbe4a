// A band's Euclidean display: the mode switch, the mode indicator, and the band's pattern drawn
// across its row. The engine plays the same pattern; the page only shows it.
import { asOneEdit } from "./edit-history.js";
import { generateEuclidean } from "./euclidean-pattern.js";
import { bandStepCount, cellsOf, setEuclideanDisplay, isEuclideanDisplay, updateStepVisual } from "./grid.js";
import { NUM_BANDS, bandState, stepLevel } from "./params.js";

// A click on the mode indicator asks for the other mode; the row follows the switch's echo.
export function toggleEuclideanMode(b) {
    const eucOn = bandState(b, "_euc_on");
    if (eucOn)
        asOneEdit(() => eucOn.setValue(!eucOn.getValue()));
}

function updateBandModeIndicator(b, isEuclidean) {
    const mode = document.getElementById(`mode-${b}`);
    if (!mode)
        return;
    mode.textContent = isEuclidean ? "Euclidean" : "Manual";
    mode.classList.toggle("euclidean", isEuclidean);
}

// Draws band b's row for its mode: the pattern, repeated every pattern length, or the levels.
export function updateEuclideanGrid(b) {
    const eucOn = bandState(b, "_euc_on");
    const isEuclidean = eucOn ? eucOn.getValue() === true : false;
    setEuclideanDisplay(b, isEuclidean);
    updateBandModeIndicator(b, isEuclidean);

    const cells = cellsOf(b);
    if (isEuclidean) {
        const scaled = (suffix) => {
            const s = bandState(b, suffix);
            return s ? Math.round(s.getScaledValue()) : 0;
        };
        const length = bandStepCount(b) >= 2 ? bandStepCount(b) : scaled("_euc_steps");
        const pattern = generateEuclidean(length, scaled("_euc_pulses"), scaled("_euc_offset"));
        cells.forEach((cell, s) => {
            cell.classList.add("euclidean-mode");
            cell.classList.remove("active");
            cell.classList.toggle("euclidean-active", length > 0 && pattern[s % length] === true);
        });
    } else {
        cells.forEach((cell, s) => {
            cell.classList.remove("euclidean-mode", "euclidean-active");
            updateStepVisual(b, s, stepLevel(b, s));
        });
    }
}

export function initializeEuclideanListeners() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const eucOn = bandState(b, "_euc_on");
        if (eucOn)
            eucOn.valueChangedEvent.addListener(() => updateEuclideanGrid(b));
        for (const suffix of ["_euc_steps", "_euc_pulses", "_euc_offset"]) {
            const s = bandState(b, suffix);
            if (s)
                s.valueChangedEvent.addListener(() => { if (isEuclideanDisplay(b)) updateEuclideanGrid(b); });
        }
        updateEuclideanGrid(b);
    }
}
