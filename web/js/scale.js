// The page at any size of the editor from 100 % to 200 %: the whole page is laid out at
// 850 x 550 and scaled by the browser (sharp text and shapes, no stretched picture). The editor
// keeps the aspect ratio; a view of another shape is filled all the same. The corner grip asks
// the editor for another size; the page follows the size its view then gets.
import * as Juce from "./juce/index.js";

export const BASE_WIDTH = 850;
export const BASE_HEIGHT = 550;
export const MIN_SCALE = 1;
export const MAX_SCALE = 2;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export function scaleForView(width, height) {
    return clamp(Math.min(width / BASE_WIDTH, height / BASE_HEIGHT), MIN_SCALE, MAX_SCALE);
}

let scale = 1;

// The scale the page is drawn at (1 at 850 x 550).
export const pageScale = () => scale;

function applyScale() {
    const container = document.getElementById("plugin-container");
    if (!container)
        return;
    scale = scaleForView(window.innerWidth, window.innerHeight);
    if (scale === 1) {
        // At 100 % the page is exactly as it always was.
        for (const property of ["width", "height", "transform", "transform-origin"])
            container.style.removeProperty(property);
        return;
    }
    container.style.width = window.innerWidth / scale + "px";
    container.style.height = window.innerHeight / scale + "px";
    container.style.transformOrigin = "0 0";
    container.style.transform = `scale(${scale})`;
}

// The scale that a drag of the grip to the pointer's place asks for: the window's new corner
// projected onto the diagonal of the 850:550 shape.
function scaleAskedFor(width, height) {
    const s = (width * BASE_WIDTH + height * BASE_HEIGHT) / (BASE_WIDTH * BASE_WIDTH + BASE_HEIGHT * BASE_HEIGHT);
    return Math.round(clamp(s, MIN_SCALE, MAX_SCALE) * 1000) / 1000;
}

function askForScale(value) {
    try {
        Juce.getNativeFunction("setEditorScale")(value).catch(() => {});
    } catch (e) {
        // No native side: the page keeps its size.
    }
}

function initializeGrip() {
    const grip = document.getElementById("resize-grip");
    if (!grip)
        return;

    grip.addEventListener("pointerdown", (down) => {
        if (down.button !== 0)
            return;
        down.preventDefault();
        grip.setPointerCapture(down.pointerId);
        // The view's top left corner stays where it is while the window grows or shrinks.
        const offsetX = window.innerWidth - down.clientX;
        const offsetY = window.innerHeight - down.clientY;
        let asked = scale;
        let pending = null;

        const onMove = (e) => {
            pending = scaleAskedFor(e.clientX + offsetX, e.clientY + offsetY);
            requestAnimationFrame(() => {
                if (pending !== null && pending !== asked) {
                    asked = pending;
                    askForScale(asked);
                }
                pending = null;
            });
        };
        const onUp = () => {
            grip.removeEventListener("pointermove", onMove);
            grip.removeEventListener("pointerup", onUp);
            grip.removeEventListener("pointercancel", onUp);
        };
        grip.addEventListener("pointermove", onMove);
        grip.addEventListener("pointerup", onUp);
        grip.addEventListener("pointercancel", onUp);
    });
}

export function initializeScaling() {
    applyScale();
    window.addEventListener("resize", applyScale);
    initializeGrip();
}
