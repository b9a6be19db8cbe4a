// The five frequency dividers between the band rows and the bands' frequency labels.
import { el, rangeInput } from "./dom.js";
import { editStarts } from "./edit-history.js";
import { NUM_BANDS, freqParamOrder, paramState } from "./params.js";

const DIVIDER_TOOLTIPS = {
    // The two boundaries only bound the band display; the engine never reads them.
    freq_low: "Low Boundary: The lower bound of the band display, where the SUB band's range label starts. It does not change the sound.",
    crossover_1: "Crossover 1: Split point between Sub and Low bands. Drag to adjust where sub frequencies end and low frequencies begin.",
    crossover_2: "Crossover 2: Split point between Low and Mid bands. Drag to adjust the frequency boundary.",
    crossover_3: "Crossover 3: Split point between Mid and High bands. Drag to adjust where mid frequencies end and highs begin.",
    freq_high: "High Boundary: The upper bound of the band display, where the HIGH band's range label ends. It does not change the sound.",
};

export function createDivider(paramId) {
    const cssClass = paramId.startsWith("crossover") ? "crossover-divider" : "freq-boundary";
    const wrapper = el("div", { className: cssClass, tooltip: DIVIDER_TOOLTIPS[paramId] });
    const slider = rangeInput({ id: `divider-slider-${paramId}`, min: 0, max: 1000 });
    wrapper.appendChild(slider);

    const param = paramState(paramId);
    if (!param)
        return wrapper;

    // A change from the host is shown as it is; the page's own drags are kept in order.
    const pull = () => { slider.value = param.getNormalisedValue() * 1000; };
    param.valueChangedEvent.addListener(pull);
    pull();

    slider.addEventListener("input", () => {
        editStarts(slider);
        const limited = limitToNeighbours(paramId, Number(slider.value) / 1000);
        slider.value = limited * 1000;
        param.setNormalisedValue(limited);
        updateAllBandFreqDisplays();
    });
    return wrapper;
}

// Keeps the five frequencies in order: a divider cannot pass the one below or above it.
function limitToNeighbours(paramId, raw) {
    const i = freqParamOrder.indexOf(paramId);
    const neighbour = (j, fallback) => {
        const s = paramState(freqParamOrder[j]);
        return s ? s.getNormalisedValue() : fallback;
    };
    const lower = i > 0 ? neighbour(i - 1, 0) : 0;
    const upper = i < freqParamOrder.length - 1 ? neighbour(i + 1, 1) : 1;
    return Math.min(upper, Math.max(lower, raw));
}

// ---------------------------------------------------------------------------
// Frequency labels

export function formatFreq(hz) {
    if (hz >= 1000) {
        const k = hz / 1000;
        return (Number.isInteger(k) ? String(k) : k.toFixed(1)) + " kHz";
    }
    return Math.round(hz) + " Hz";
}

export function updateAllBandFreqDisplays() {
    const crossovers = ["crossover_1", "crossover_2", "crossover_3"].map(paramState);
    if (crossovers.some((s) => !s))
        return;

    const [c0, c1, c2] = crossovers.map((s) => s.getScaledValue()).sort((a, b) => a - b);
    const low = paramState("freq_low");
    const high = paramState("freq_high");
    const bounds = [low ? low.getScaledValue() : 20, c0, c1, c2, high ? high.getScaledValue() : 20000];

    for (let b = 0; b < NUM_BANDS; b++) {
        const label = document.getElementById(`freq-${b}`);
        // Each bound is kept whole; a long range breaks only at the dash.
        if (label)
            label.replaceChildren(el("span", { text: formatFreq(bounds[b]) }), " - ", el("span", { text: formatFreq(bounds[b + 1]) }));
    }
}

// The labels follow every change of the five frequencies.
export function initializeFrequencyLabels() {
    for (const id of freqParamOrder) {
        const s = paramState(id);
        if (s)
            s.valueChangedEvent.addListener(updateAllBandFreqDisplays);
    }
    updateAllBandFreqDisplays();
}
