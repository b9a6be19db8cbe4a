// Undo and redo of the edits made on this page. The history is the plug-in's own (it outlives
// the page); the page tells it where each gesture begins and ends, so that one gesture (a stroke
// on a step cell, a slider drag, a click) becomes one step, and offers undo and redo through the
// header's two buttons and the keys Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y. The plug-in says whether
// there is anything to undo or redo with the backend event "editHistoryChanged".
import * as Juce from "./juce/index.js";

const HISTORY_CHANGED_EVENT = "editHistoryChanged";

const nativeFunctions = new Map();
const appliedListeners = [];

// What the open gesture belongs to (an element, or a token of one action); null when none is open.
let openGesture = null;

function callNative(name) {
    try {
        if (!nativeFunctions.has(name))
            nativeFunctions.set(name, Juce.getNativeFunction(name));
        return nativeFunctions.get(name)().catch(() => undefined);
    } catch (e) {
        // No native side: nothing is recorded, and nothing goes wrong on the page.
        return Promise.resolve(undefined);
    }
}

// A gesture of `owner` goes on, or begins (ending any other that is still open).
export function editStarts(owner) {
    if (openGesture !== null && openGesture === owner)
        return;
    editEnds();
    openGesture = owner;
    callNative("beginEditGroup");
}

export function editEnds() {
    if (openGesture === null)
        return;
    openGesture = null;
    callNative("endEditGroup");
}

// Runs `action`, which may set any number of parameters, as one step.
export function asOneEdit(action) {
    const token = {};
    editStarts(token);
    try {
        action();
    } finally {
        editEnds();
    }
}

// Called with the ids of the parameters that an undo or redo set, once their values have
// reached the page.
export function onHistoryApplied(listener) {
    appliedListeners.push(listener);
}

export const undo = () => applyHistory("undoEdit");
export const redo = () => applyHistory("redoEdit");

function applyHistory(name) {
    editEnds();
    return callNative(name).then((changed) => {
        const ids = Array.isArray(changed) ? changed.map(String) : [];
        for (const listener of appliedListeners)
            listener(ids);
    });
}

// ---------------------------------------------------------------------------

function isUndoKey(e) {
    return (e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "z";
}

function isRedoKey(e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey)
        return false;
    const key = e.key.toLowerCase();
    return key === "y" || (key === "z" && e.shiftKey);
}

export function initializeEditHistory() {
    const undoButton = document.getElementById("undoEdit");
    const redoButton = document.getElementById("redoEdit");
    if (undoButton) undoButton.addEventListener("click", () => undo());
    if (redoButton) redoButton.addEventListener("click", () => redo());

    document.addEventListener("keydown", (e) => {
        if (isRedoKey(e)) {
            e.preventDefault();
            redo();
        } else if (isUndoKey(e)) {
            e.preventDefault();
            undo();
        }
    });

    // A range input's drag (or key press) ends with its change event.
    document.addEventListener("change", (e) => {
        if (e.target === openGesture)
            editEnds();
    }, true);

    const backend = window.__JUCE__ && window.__JUCE__.backend;
    if (backend)
        backend.addEventListener(HISTORY_CHANGED_EVENT, (payload) => {
            if (undoButton) undoButton.disabled = !(payload && payload.canUndo === true);
            if (redoButton) redoButton.disabled = !(payload && payload.canRedo === true);
        });
}
