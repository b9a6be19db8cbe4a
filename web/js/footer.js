// The six global controls in the footer, each bound to its parameter through its own state.
import * as Juce from "./juce/index.js";
import { asOneEdit, editStarts } from "./edit-history.js";
import { updateStepCount } from "./grid.js";

function bindSlider({ id, paramId, toParam, fromParam, display }) {
    const slider = document.getElementById(id);
    const valueEl = document.getElementById(id + "-value");
    const param = Juce.getSliderState(paramId);

    const show = () => { if (valueEl) valueEl.textContent = display(param, slider); };
    const pull = () => { fromParam(param, slider); show(); };

    slider.addEventListener("input", () => {
        editStarts(slider);
        toParam(param, Number(slider.value));
        show();
    });
    param.valueChangedEvent.addListener(pull);
    pull();
}

export function initializeGlobalParameters() {
    const percent = (param, slider) => Math.round(Number(slider.value)) + "%";
    const millis = (param) => Math.round(param.getScaledValue()) + "ms";
    const normalisedTimes = (scale) => (param, slider) => { slider.value = param.getNormalisedValue() * scale; };
    const sendNormalised = (scale) => (param, v) => param.setNormalisedValue(v / scale);

    bindSlider({ id: "mix", paramId: "mix", toParam: sendNormalised(100), fromParam: normalisedTimes(100), display: percent });
    bindSlider({ id: "swing", paramId: "swing", toParam: sendNormalised(100), fromParam: normalisedTimes(100), display: percent });
    // Attack and release have skewed ranges: the sliders move in normalised thousandths and
    // show the milliseconds read back from the state.
    bindSlider({ id: "attack", paramId: "attack", toParam: sendNormalised(1000), fromParam: normalisedTimes(1000), display: millis });
    bindSlider({ id: "release", paramId: "release", toParam: sendNormalised(1000), fromParam: normalisedTimes(1000), display: millis });

    bindSlider({
        id: "steps",
        paramId: "steps",
        toParam: (param, v) => {
            const n = Math.trunc(v);
            param.setNormalisedValue((n - 2) / 30);
            updateStepCount(n);
        },
        fromParam: (param, slider) => {
            const v = Math.round(param.getScaledValue());
            slider.value = v;
            updateStepCount(v);
        },
        display: (param, slider) => String(Math.trunc(Number(slider.value))),
    });

    const rate = document.getElementById("rate");
    const rateState = Juce.getComboBoxState("rate");
    rate.addEventListener("change", () => asOneEdit(() => rateState.setChoiceIndex(rate.selectedIndex)));
    const pullRate = () => { rate.selectedIndex = rateState.getChoiceIndex(); };
    rateState.valueChangedEvent.addListener(pullRate);
    pullRate();
}
