// Each band's signal drawn in its row of step cells: per step a few columns of peak level over
// the last pass through the pattern, faint before the band's gate and bright after it. The
// editor pushes only the slices that changed (updateLevels); each row has one canvas over its
// cells, and only the changed columns are drawn again. The switch is kept with the plug-in's
// state: the page tells the native side when the user flips it, and the editor restores it.
import * as Juce from "./juce/index.js";
import { cellsOf } from "./grid.js";
import { NUM_BANDS, NUM_STEPS } from "./params.js";

export const SLICES_PER_STEP = 8;
export const TOP_LEVEL = 96; // 0 dB in half-decibels above -48 dB; 0 is -48 dB and below
const SLICES = NUM_STEPS * SLICES_PER_STEP;

// Orange reads on the dark cells and on the light ones alike.
const BEFORE_COLOUR = "rgba(214, 140, 70, 0.35)";
const AFTER_COLOUR = "rgba(235, 120, 40, 0.95)";

let shown = true;
const levels = Array.from({ length: NUM_BANDS }, () => new Uint8Array(SLICES * 2)); // before, after
const dirty = Array.from({ length: NUM_BANDS }, () => new Set());
const wholeRow = [true, true, true, true];
const canvases = [];
const layouts = [[], [], [], []]; // each row's cells as last measured
let frameAsked = false;

export const waveformsShown = () => shown;
export const levelAt = (b, slice) => ({ before: levels[b][slice * 2], after: levels[b][slice * 2 + 1] });

// Called by the editor with [band, slice, before, after, ...]; `fresh`: forget everything first.
export function updateLevels(list, fresh) {
    if (fresh) {
        for (let b = 0; b < NUM_BANDS; b++) {
            levels[b].fill(0);
            wholeRow[b] = true;
        }
    }
    for (let i = 0; i + 3 < list.length; i += 4) {
        const b = list[i], slice = list[i + 1];
        if (!(b >= 0 && b < NUM_BANDS && slice >= 0 && slice < SLICES))
            continue;
        levels[b][slice * 2] = clampLevel(list[i + 2]);
        levels[b][slice * 2 + 1] = clampLevel(list[i + 3]);
        dirty[b].add(slice);
    }
    askFrame();
}

const clampLevel = (v) => Math.max(0, Math.min(TOP_LEVEL, Math.round(Number(v) || 0)));

// Called by the editor once per page; sends nothing back.
export function restoreWaveformsShown(on) {
    shown = !!on;
    applySwitch();
}

function applySwitch() {
    const toggle = document.getElementById("waveform-toggle");
    if (toggle)
        toggle.classList.toggle("active", shown);
    for (const canvas of canvases)
        canvas.style.display = shown ? "" : "none";
    if (!shown) {
        // Off: what was drawn is stale by the time it comes back on, and the editor sends it all again.
        for (let b = 0; b < NUM_BANDS; b++) {
            levels[b].fill(0);
            dirty[b].clear();
        }
    }
    for (let b = 0; b < NUM_BANDS; b++)
        wholeRow[b] = true;
    askFrame();
}

// One canvas per row, over the cells (it takes no clicks); called once the grid is built.
export function initializeWaveforms() {
    const containers = document.querySelectorAll(".steps-container");
    for (let b = 0; b < NUM_BANDS && b < containers.length; b++) {
        const container = containers[b];
        container.style.position = "relative";
        const canvas = document.createElement("canvas");
        canvas.className = "waveform-canvas";
        canvas.dataset.band = String(b);
        container.appendChild(canvas);
        canvases[b] = canvas;

        // Cells shown or hidden (a step count changed) or a row of another size move the columns;
        // otherwise the cells are measured once, not on every push.
        new MutationObserver(() => { wholeRow[b] = true; askFrame(); })
            .observe(container, { attributes: true, attributeFilter: ["style"], subtree: true });
        new ResizeObserver(() => { wholeRow[b] = true; askFrame(); }).observe(container);
    }
    window.addEventListener("resize", () => { wholeRow.fill(true); askFrame(); });

    const toggle = document.getElementById("waveform-toggle");
    if (toggle) {
        toggle.addEventListener("click", () => {
            shown = !shown;
            applySwitch();
            try {
                Juce.getNativeFunction("setWaveformsShown")(shown).catch(() => {});
            } catch (e) {
                // The switch still works on the page without a native side.
            }
        });
    }
    applySwitch();
}

function askFrame() {
    if (frameAsked)
        return;
    frameAsked = true;
    requestAnimationFrame(() => {
        frameAsked = false;
        for (let b = 0; b < NUM_BANDS; b++)
            drawRow(b);
    });
}

// Where each shown cell of the row lies in its canvas, to the fraction of a pixel (at 32 steps a
// cell is about ten pixels wide: whole-pixel offsets would drift off the cells).
function rowLayout(b, canvas) {
    const box = canvas.getBoundingClientRect();
    const scale = box.width > 0 ? canvas.width / box.width : 1;
    const cells = cellsOf(b).filter((c) => c.style.display !== "none");
    return cells.map((c) => {
        const r = c.getBoundingClientRect();
        return { x: (r.left - box.left) * scale, width: r.width * scale, y: (r.top - box.top) * scale, height: r.height * scale };
    });
}

function drawRow(b) {
    const canvas = canvases[b];
    if (!canvas || !shown) {
        dirty[b].clear();
        return;
    }

    const context = canvas.getContext("2d");

    if (wholeRow[b]) {
        const parent = canvas.parentElement;
        canvas.width = parent.clientWidth;
        canvas.height = parent.clientHeight;
        const cells = rowLayout(b, canvas);
        layouts[b] = cells;
        wholeRow[b] = false;
        context.clearRect(0, 0, canvas.width, canvas.height);
        dirty[b].clear();
        for (let slice = 0; slice < cells.length * SLICES_PER_STEP; slice++)
            drawColumn(context, cells, slice, levels[b], false);
        return;
    }

    const cells = layouts[b];
    for (const slice of dirty[b])
        if (slice < cells.length * SLICES_PER_STEP)
            drawColumn(context, cells, slice, levels[b], true);
    dirty[b].clear();
}

// The column of a slice: an eighth of its step's cell, a bar centred on the cell's middle whose
// height is the level on the -48..0 dB scale, the same for all rows.
export function columnOf(cell, part) {
    const x0 = Math.round(cell.x + (part * cell.width) / SLICES_PER_STEP);
    const x1 = Math.round(cell.x + ((part + 1) * cell.width) / SLICES_PER_STEP);
    return { x: x0, width: Math.max(1, x1 - x0) };
}

function drawColumn(context, cells, slice, rowLevels, clearFirst) {
    const cell = cells[Math.floor(slice / SLICES_PER_STEP)];
    const { x, width } = columnOf(cell, slice % SLICES_PER_STEP);
    if (clearFirst)
        context.clearRect(x, cell.y, width, cell.height);

    const bar = (level, colour) => {
        if (level <= 0)
            return;
        const h = Math.max(1, Math.round((level / TOP_LEVEL) * cell.height));
        context.fillStyle = colour;
        context.fillRect(x, cell.y + Math.round((cell.height - h) / 2), width, h);
    };
    bar(rowLevels[slice * 2], BEFORE_COLOUR);
    bar(rowLevels[slice * 2 + 1], AFTER_COLOUR);
}
