// The tooltip switch and the one floating tooltip box. The switch is kept with the plug-in's
// state: the page tells the native side when the user flips it, and the editor restores it.
import * as Juce from "./juce/index.js";
import { pageScale } from "./scale.js";

const TOOLTIP_GAP = 8;
const TOOLTIP_EDGE = 10;

let tooltipsEnabled = false;

function applyTooltipClasses() {
    const toggle = document.getElementById("tooltip-toggle");
    const container = document.getElementById("plugin-container");
    if (toggle) toggle.classList.toggle("active", tooltipsEnabled);
    if (container) container.classList.toggle("tooltips-enabled", tooltipsEnabled);
}

// Called by the editor once per page; sends nothing back.
export function restoreTooltipState(enabled) {
    tooltipsEnabled = !!enabled;
    applyTooltipClasses();
}

export function initializeTooltips() {
    const toggle = document.getElementById("tooltip-toggle");
    const box = document.getElementById("tooltip");
    const container = document.getElementById("plugin-container");
    if (!toggle || !box || !container)
        return;

    toggle.addEventListener("click", () => {
        tooltipsEnabled = !tooltipsEnabled;
        applyTooltipClasses();
        if (!tooltipsEnabled)
            box.classList.remove("visible");
        try {
            Juce.getNativeFunction("setTooltipsEnabled")(tooltipsEnabled).catch(() => {});
        } catch (e) {
            // The switch still works on the page without a native side.
        }
    });

    container.addEventListener("mouseover", (e) => {
        if (!tooltipsEnabled)
            return;
        const target = e.target instanceof Element ? e.target.closest("[data-tooltip]") : null;
        const text = target ? target.dataset.tooltip : "";
        if (!text)
            return;
        box.textContent = text;
        box.classList.add("visible");
        placeTooltip(box, target, container);
    });

    container.addEventListener("mouseout", (e) => {
        if (e.target instanceof Element && e.target.closest("[data-tooltip]"))
            box.classList.remove("visible");
    });
}

// Centred 8 px above the element, or below it where there is no room above; never closer than
// 10 px to the container's sides. Measured on screen, placed in the page's own (unscaled) pixels.
function placeTooltip(box, target, container) {
    const scale = pageScale();
    const rect = target.getBoundingClientRect();
    const cont = container.getBoundingClientRect();
    const w = box.offsetWidth || 200;
    const h = box.offsetHeight || 40;
    const width = cont.width / scale;

    let left = (rect.left - cont.left + rect.width / 2) / scale;
    const above = (rect.top - cont.top) / scale - TOOLTIP_GAP;

    if (left - w / 2 < TOOLTIP_EDGE)
        left = w / 2 + TOOLTIP_EDGE;
    else if (left + w / 2 > width - TOOLTIP_EDGE)
        left = width - w / 2 - TOOLTIP_EDGE;

    const top = above - h >= 0 ? above - h : (rect.bottom - cont.top) / scale + TOOLTIP_GAP;

    box.style.left = left + "px";
    box.style.top = top + "px";
    box.style.transform = "translateX(-50%)";
}
