// The step grid's cells: drawing the step levels, editing them with the mouse, the lane buttons,
// how many cells each band shows, and the playhead. A band's row is either in manual display
// (levels) or in Euclidean display (pattern, drawn by euclidean.js); edits apply to manual rows only.
import { el } from "./dom.js";
import { asOneEdit, editEnds, editStarts } from "./edit-history.js";
import { NUM_BANDS, NUM_STEPS, bindStepParameters, stepLevel, stepState } from "./params.js";
import { pageScale } from "./scale.js";

const DRAG_THRESHOLD = 3;
const PIXELS_PER_FULL_LEVEL = 100;
const ACTIVE_LEVEL = 0.001;
const VELOCITY_LEVELS = [0, 0.25, 0.5, 0.75, 1.0];

let numSteps = 16;
const bandSteps = [0, 0, 0, 0];
const euclideanDisplay = [false, false, false, false];
const cachedCells = [[], [], [], []];
const lastPlayingStep = [-1, -1, -1, -1];

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export const cellsOf = (b) => cachedCells[b];
export const isEuclideanDisplay = (b) => euclideanDisplay[b];
export const setEuclideanDisplay = (b, on) => { euclideanDisplay[b] = on; };
export const bandStepCount = (b) => bandSteps[b];

// Every step state redraws its cell when its value changes.
export function bindStepStates() {
    bindStepParameters((b, s, state) => updateStepVisual(b, s, state.getNormalisedValue()));
}

export function createStepCells(b) {
    const steps = el("div", { className: "steps-container" });
    for (let s = 0; s < NUM_STEPS; s++) {
        const cell = el("div", { className: "step-cell" });
        cell.dataset.band = String(b);
        cell.dataset.step = String(s);
        cell.addEventListener("mousedown", (e) => startStepInteraction(b, s, e));
        cell.addEventListener("contextmenu", (e) => e.preventDefault());
        steps.appendChild(cell);
    }
    return steps;
}

// Takes the cells of the freshly built grid, then shows the right number and draws their levels.
export function attachCells(container) {
    for (let b = 0; b < NUM_BANDS; b++)
        cachedCells[b] = Array.from(container.querySelectorAll(`.step-cell[data-band="${b}"]`));

    updateStepVisibility();
    for (let b = 0; b < NUM_BANDS; b++)
        for (let s = 0; s < NUM_STEPS; s++)
            updateStepVisual(b, s, stepLevel(b, s));
}

// ---------------------------------------------------------------------------
// Step counts

export function updateStepCount(count) {
    let n = Number(count);
    if (!n) n = 16;
    numSteps = clamp(Math.trunc(n), 2, 32);
    updateStepVisibility();
}

// 0 or 1: the band follows the global count; 2 to 32 override it.
export function setBandStepCount(b, count) {
    bandSteps[b] = count;
}

function effectiveStepCount(b) {
    return bandSteps[b] >= 2 ? bandSteps[b] : numSteps;
}

export function updateStepVisibility() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const count = effectiveStepCount(b);
        cachedCells[b].forEach((cell, s) => { cell.style.display = s < count ? "block" : "none"; });
        // The shown cells span the whole lane: one lane is one cycle of the band.
        const lane = cachedCells[b][0] && cachedCells[b][0].parentElement;
        if (lane) lane.style.gridTemplateColumns = `repeat(${count}, 1fr)`;
    }
}

// ---------------------------------------------------------------------------
// Drawing and editing levels

export function updateStepVisual(band, step, level) {
    if (euclideanDisplay[band])
        return;
    const cell = cachedCells[band][step];
    if (!cell)
        return;
    if (level > ACTIVE_LEVEL) {
        cell.classList.add("active");
        cell.style.setProperty("--vel", level * 100 + "%");
    } else {
        cell.classList.remove("active");
        cell.style.removeProperty("--vel");
    }
    cell.style.opacity = "";
}

function setStepLevel(band, step, level) {
    const state = stepState(band, step);
    if (state)
        state.setNormalisedValue(level);
    updateStepVisual(band, step, level);
}

// Sets every level of band b, whatever its display (a paste).
export function setBandLevels(b, levels) {
    levels.forEach((level, s) => setStepLevel(b, s, level));
}

// A click toggles, a Shift-click cycles the level, a vertical drag sets it.
function startStepInteraction(band, step, event) {
    if (event.button !== 0)
        return;
    event.preventDefault();
    if (euclideanDisplay[band])
        return;

    const startY = event.clientY;
    const startVel = stepLevel(band, step);
    const shiftHeld = event.shiftKey;
    let dragging = false;
    // Press to release is one gesture: one step of the undo history.
    editStarts({ band, step });

    const onMove = (e) => {
        // In the page's own pixels: a drag feels the same at any size of the editor.
        const deltaY = (startY - e.clientY) / pageScale();
        if (!dragging) {
            if (Math.abs(deltaY) <= DRAG_THRESHOLD)
                return;
            dragging = true;
        }
        const level = Math.round(clamp(startVel + deltaY / PIXELS_PER_FULL_LEVEL, 0, 1) * 100) / 100;
        setStepLevel(band, step, level);
    };

    const onUp = () => {
        document.removeEventListener("mousemove", onMove);
        document.removeEventListener("mouseup", onUp);
        if (!dragging) {
            if (shiftHeld)
                cycleVelocity(band, step);
            else
                toggleStep(band, step);
        }
        editEnds();
    };

    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
}

function toggleStep(band, step) {
    if (euclideanDisplay[band])
        return;
    setStepLevel(band, step, stepLevel(band, step) > ACTIVE_LEVEL ? 0.0 : 1.0);
}

function cycleVelocity(band, step) {
    if (euclideanDisplay[band])
        return;
    const current = stepLevel(band, step);
    let next = 0;
    if (current <= 0.99) {
        const i = VELOCITY_LEVELS.findIndex((level) => current < level + 0.01);
        if (i >= 0)
            next = VELOCITY_LEVELS[(i + 1) % VELOCITY_LEVELS.length];
    }
    setStepLevel(band, step, next);
}

export function clearBand(b) {
    if (euclideanDisplay[b])
        return;
    asOneEdit(() => {
        for (let s = 0; s < NUM_STEPS; s++)
            setStepLevel(b, s, 0.0);
    });
}

export function randomizeBand(b) {
    if (euclideanDisplay[b])
        return;
    asOneEdit(() => {
        for (let s = 0; s < NUM_STEPS; s++)
            setStepLevel(b, s, Math.random() < 0.5 ? 0.5 + 0.5 * Math.random() : 0.0);
    });
}

// ---------------------------------------------------------------------------
// Playhead: only the previous and the new playing cell of each band are touched.

export function updatePlayhead(steps, hasSignal) {
    for (let b = 0; b < NUM_BANDS; b++)
        updateBandPlayhead(b, steps[b], hasSignal);
}

function updateBandPlayhead(b, n, hasSignal) {
    const cells = cachedCells[b];
    const p = lastPlayingStep[b];

    if (p >= 0 && p !== n && cells[p])
        cells[p].classList.remove("playing");

    if (hasSignal && n >= 0) {
        const cell = cells[n];
        if (cell && cell.style.display !== "none")
            cell.classList.add("playing");
        lastPlayingStep[b] = n;
    } else {
        if (p >= 0 && cells[p])
            cells[p].classList.remove("playing");
        lastPlayingStep[b] = -1;
    }
}
