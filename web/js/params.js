// The shared parameter store: the plug-in's parameter identifiers and the relay states of the
// frequency, band and step parameters, looked up once at start-up. The footer controls keep their
// own states.
import * as Juce from "./juce/index.js";

export const NUM_BANDS = 4;
export const NUM_STEPS = 32;

export const bands = [
    { id: 0, name: "SUB" },
    { id: 1, name: "LOW" },
    { id: 2, name: "MID" },
    { id: 3, name: "HIGH" },
];

export const RATE_ITEMS = ["1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/4D", "1/8D"];

// Low to high: the low boundary, the three crossovers, the high boundary.
export const freqParamOrder = ["freq_low", "crossover_1", "crossover_2", "crossover_3", "freq_high"];

const BAND_SLIDER_SUFFIXES = ["_depth", "_euc_steps", "_euc_pulses", "_euc_offset", "_phase_offset", "_steps"];

export const bandParamId = (b, suffix) => `band${b}${suffix}`;
export const stepParamId = (b, s) => `step_b${b}_s${s}`;

const states = new Map();

export const paramState = (id) => states.get(id);
export const bandState = (b, suffix) => states.get(bandParamId(b, suffix));
export const stepState = (b, s) => states.get(stepParamId(b, s));

export function stepLevel(b, s) {
    const state = stepState(b, s);
    return state ? state.getNormalisedValue() : 0;
}

// The frequency states and each band's nine states, each through the state kind of its relay.
export function bindBandParameters() {
    for (const id of freqParamOrder)
        states.set(id, Juce.getSliderState(id));

    for (let b = 0; b < NUM_BANDS; b++) {
        states.set(bandParamId(b, "_enable"), Juce.getToggleState(bandParamId(b, "_enable")));
        states.set(bandParamId(b, "_rate"), Juce.getComboBoxState(bandParamId(b, "_rate")));
        states.set(bandParamId(b, "_euc_on"), Juce.getToggleState(bandParamId(b, "_euc_on")));
        for (const suffix of BAND_SLIDER_SUFFIXES)
            states.set(bandParamId(b, suffix), Juce.getSliderState(bandParamId(b, suffix)));
    }
}

// The 128 step states; `onChange(b, s, state)` follows each one's value changes.
export function bindStepParameters(onChange) {
    for (let b = 0; b < NUM_BANDS; b++) {
        for (let s = 0; s < NUM_STEPS; s++) {
            const state = Juce.getSliderState(stepParamId(b, s));
            states.set(stepParamId(b, s), state);
            state.valueChangedEvent.addListener(() => onChange(b, s, state));
        }
    }
}
