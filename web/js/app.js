// Kavoline editor page: binds the page to the plug-in's parameters through JUCE's relays,
// builds the step grid and shows what the engine plays.
import * as Juce from "./juce/index.js";
import { PresetManager } from "../modules/preset-manager.js";

// ---------------------------------------------------------------------------
// Shared data

const NUM_BANDS = 4;
const NUM_STEPS = 32;
const DRAG_THRESHOLD = 3;
const PIXELS_PER_FULL_LEVEL = 100;
const ACTIVE_LEVEL = 0.001;
const VELOCITY_LEVELS = [0, 0.25, 0.5, 0.75, 1.0];

const bands = [
    { id: 0, name: "SUB" },
    { id: 1, name: "LOW" },
    { id: 2, name: "MID" },
    { id: 3, name: "HIGH" },
];

const freqParamOrder = ["freq_low", "crossover_1", "crossover_2", "crossover_3", "freq_high"];

const RATE_ITEMS = ["1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/4D", "1/8D"];

const BAND_SLIDER_SUFFIXES = ["_depth", "_euc_steps", "_euc_pulses", "_euc_offset", "_phase_offset", "_steps"];

const state = {
    numSteps: 16,
    stepStates: new Map(),
    euclideanActive: [false, false, false, false],
    tooltipsEnabled: false,
    soloedBand: -1,
    preSoloEnables: [true, true, true, true],
    bandSteps: [0, 0, 0, 0],
};

const cachedCells = [[], [], [], []];
const lastPlayingStep = [-1, -1, -1, -1];

const bandParamId = (b, suffix) => `band${b}${suffix}`;
const stepParamId = (b, s) => `step_b${b}_s${s}`;
const bandState = (b, suffix) => state.stepStates.get(bandParamId(b, suffix));
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

function el(tag, { className, id, text, title, tooltip } = {}) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (id) node.id = id;
    if (text !== undefined) node.textContent = text;
    if (title) node.title = title;
    if (tooltip) node.dataset.tooltip = tooltip;
    return node;
}

// ---------------------------------------------------------------------------
// Functions the editor calls by script; they must exist before the page has loaded.

window.updatePlayhead = function (b0, b1, b2, b3, hasSignal) {
    const steps = [b0, b1, b2, b3];
    for (let b = 0; b < NUM_BANDS; b++)
        updateBandPlayhead(b, steps[b], hasSignal === true);
};

window.restoreTooltipState = function (enabled) {
    state.tooltipsEnabled = !!enabled;
    applyTooltipClasses();
};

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

// ---------------------------------------------------------------------------
// Start-up

document.addEventListener("DOMContentLoaded", () => {
    console.log("Kavoline UI initializing...");
    console.log("JUCE backend:", window.__JUCE__ && window.__JUCE__.backend);

    initializeGlobalParameters();
    initializeBandParameters();
    initializeStepGrid();
    renderGrid();
    setupEuclideanPanel();
    initializeEuclideanListeners();
    initializeBandRateDropdowns();
    initializeTooltips();
    initializePresetManager();
    initializeBandStepsListeners();
    initializeMuteSoloListeners();
    requestVersion();

    console.log("Kavoline UI initialized");
});

function requestVersion() {
    const label = document.getElementById("version-label");
    try {
        Juce.getNativeFunction("getPluginVersion")()
            .then((v) => { if (label) label.textContent = "v" + v; })
            .catch(() => {});
    } catch (e) {
        // No native side: the label stays empty.
    }
}

// ---------------------------------------------------------------------------
// Footer controls

function bindSlider({ id, paramId, toParam, fromParam, display }) {
    const slider = document.getElementById(id);
    const valueEl = document.getElementById(id + "-value");
    const param = Juce.getSliderState(paramId);

    const show = () => { if (valueEl) valueEl.textContent = display(param, slider); };
    const pull = () => { fromParam(param, slider); show(); };

    slider.addEventListener("input", () => { toParam(param, Number(slider.value)); show(); });
    param.valueChangedEvent.addListener(pull);
    pull();
}

function initializeGlobalParameters() {
    const percent = (param, slider) => Math.round(Number(slider.value)) + "%";
    const millis = (param) => Math.round(param.getScaledValue()) + "ms";
    const normalisedTimes = (scale) => (param, slider) => { slider.value = param.getNormalisedValue() * scale; };
    const sendNormalised = (scale) => (param, v) => param.setNormalisedValue(v / scale);

    bindSlider({ id: "mix", paramId: "mix", toParam: sendNormalised(100), fromParam: normalisedTimes(100), display: percent });
    bindSlider({ id: "swing", paramId: "swing", toParam: sendNormalised(100), fromParam: normalisedTimes(100), display: percent });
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
    rate.addEventListener("change", () => rateState.setChoiceIndex(rate.selectedIndex));
    const pullRate = () => { rate.selectedIndex = rateState.getChoiceIndex(); };
    rateState.valueChangedEvent.addListener(pullRate);
    pullRate();
}

function updateStepCount(count) {
    let n = Number(count);
    if (!n) n = 16;
    state.numSteps = clamp(Math.trunc(n), 2, 32);
    updateStepVisibility();
}

function effectiveStepCount(b) {
    return state.bandSteps[b] >= 2 ? state.bandSteps[b] : state.numSteps;
}

function updateStepVisibility() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const count = effectiveStepCount(b);
        cachedCells[b].forEach((cell, s) => { cell.style.display = s < count ? "block" : "none"; });
        // The shown cells span the whole lane: one lane is one cycle of the band.
        const lane = cachedCells[b][0] && cachedCells[b][0].parentElement;
        if (lane) lane.style.gridTemplateColumns = `repeat(${count}, 1fr)`;
    }
}

// ---------------------------------------------------------------------------
// Parameter states

function initializeBandParameters() {
    for (const id of freqParamOrder)
        state.stepStates.set(id, Juce.getSliderState(id));

    for (let b = 0; b < NUM_BANDS; b++) {
        state.stepStates.set(bandParamId(b, "_enable"), Juce.getToggleState(bandParamId(b, "_enable")));
        state.stepStates.set(bandParamId(b, "_rate"), Juce.getComboBoxState(bandParamId(b, "_rate")));
        state.stepStates.set(bandParamId(b, "_euc_on"), Juce.getToggleState(bandParamId(b, "_euc_on")));
        for (const suffix of BAND_SLIDER_SUFFIXES)
            state.stepStates.set(bandParamId(b, suffix), Juce.getSliderState(bandParamId(b, suffix)));
    }
}

function initializeStepGrid() {
    for (let b = 0; b < NUM_BANDS; b++) {
        for (let s = 0; s < NUM_STEPS; s++) {
            const id = stepParamId(b, s);
            const stepState = Juce.getSliderState(id);
            state.stepStates.set(id, stepState);
            stepState.valueChangedEvent.addListener(() => updateStepVisual(b, s, stepState.getNormalisedValue()));
        }
    }
}

function stepLevel(b, s) {
    const stepState = state.stepStates.get(stepParamId(b, s));
    return stepState ? stepState.getNormalisedValue() : 0;
}

// ---------------------------------------------------------------------------
// Grid

const DIVIDER_TOOLTIPS = {
    // The two boundaries only bound the band display; the engine never reads them.
    freq_low: "Low Boundary: The lower bound of the band display, where the SUB band's range label starts. It does not change the sound.",
    crossover_1: "Crossover 1: Split point between Sub and Low bands. Drag to adjust where sub frequencies end and low frequencies begin.",
    crossover_2: "Crossover 2: Split point between Low and Mid bands. Drag to adjust the frequency boundary.",
    crossover_3: "Crossover 3: Split point between Mid and High bands. Drag to adjust where mid frequencies end and highs begin.",
    freq_high: "High Boundary: The upper bound of the band display, where the HIGH band's range label ends. It does not change the sound.",
};

function renderGrid() {
    const container = document.getElementById("grid-container");
    container.replaceChildren();

    // The container stacks in reverse: the first child is drawn at the bottom.
    freqParamOrder.forEach((paramId, i) => {
        const cssClass = paramId.startsWith("crossover") ? "crossover-divider" : "freq-boundary";
        container.appendChild(createDividerSlider(paramId, cssClass, DIVIDER_TOOLTIPS[paramId]));
        if (i < NUM_BANDS)
            container.appendChild(createBandRow(bands[i]));
    });

    for (let b = 0; b < NUM_BANDS; b++)
        cachedCells[b] = Array.from(container.querySelectorAll(`.step-cell[data-band="${b}"]`));

    updateStepVisibility();
    for (let b = 0; b < NUM_BANDS; b++)
        for (let s = 0; s < NUM_STEPS; s++)
            updateStepVisual(b, s, stepLevel(b, s));
}

function createBandRow(band) {
    const b = band.id;
    const row = el("div", { className: "band-row" });
    row.dataset.band = String(b);

    row.appendChild(createBandLabel(band));
    row.appendChild(createStepCells(b));
    row.appendChild(createLaneActions(b));
    row.appendChild(createBandRateDropdown(band));
    row.appendChild(createBandMix(band));

    const mode = el("div", {
        className: "band-mode", id: `mode-${b}`, text: "Manual",
        tooltip: "Mode: Click to toggle between Manual (draw your own pattern) and Euclidean (algorithmically generated rhythm).",
    });
    mode.addEventListener("click", () => toggleEuclideanMode(b));
    row.appendChild(mode);

    const expand = el("button", {
        className: "band-expand-btn visible", id: `expand-${b}`, text: "▶",
        tooltip: "Expand: Opens the band controls panel (Phase, Steps, and Euclidean settings).",
    });
    expand.addEventListener("click", () => openEuclideanPanel(b));
    row.appendChild(expand);

    return row;
}

function createBandLabel(band) {
    const b = band.id;
    const label = el("div", {
        className: "band-label",
        tooltip: `${band.name} band: Shows the frequency range for this band. Frequencies are set by the crossover sliders between bands.`,
    });
    const top = el("div", { className: "band-label-top" });
    top.appendChild(el("strong", { text: band.name }));

    const mute = el("button", {
        className: "ms-btn mute-btn", id: `mute-${b}`, text: "M", title: `Mute ${band.name} band`,
        tooltip: `Mute: Bypass the ${band.name} band sequencer (pass audio through unaffected).`,
    });
    mute.addEventListener("click", (e) => { e.stopPropagation(); toggleMute(b); });

    const solo = el("button", {
        className: "ms-btn solo-btn", id: `solo-${b}`, text: "S", title: `Solo ${band.name} band`,
        tooltip: `Solo: Mute all other bands so only ${band.name} is sequenced. Click again to unsolo.`,
    });
    solo.addEventListener("click", (e) => { e.stopPropagation(); toggleSolo(b); });

    top.append(mute, solo);
    label.append(top, el("span", { className: "freq-range", id: `freq-${b}` }));
    return label;
}

function createStepCells(b) {
    const steps = el("div", { className: "steps-container" });
    for (let s = 0; s < NUM_STEPS; s++) {
        const cell = el("div", { className: "step-cell" });
        cell.dataset.band = String(b);
        cell.dataset.step = String(s);
        cell.addEventListener("mousedown", (e) => startStepInteraction(b, s, cell, e));
        cell.addEventListener("contextmenu", (e) => e.preventDefault());
        steps.appendChild(cell);
    }
    return steps;
}

function createLaneActions(b) {
    const lane = el("div", { className: "lane-actions" });
    const clear = el("button", {
        className: "lane-btn clear-btn", text: "⌀", title: "Clear all steps",
        tooltip: "Clear: Resets all steps in this band to OFF.",
    });
    clear.addEventListener("click", () => clearBand(b));
    const random = el("button", {
        className: "lane-btn random-btn", text: "⚄", title: "Randomize steps",
        tooltip: "Random: Fills steps with a random pattern (50% probability per step).",
    });
    random.addEventListener("click", () => randomizeBand(b));
    lane.append(clear, random);
    return lane;
}

function createBandRateDropdown(band) {
    const select = el("select", {
        className: "band-rate-dropdown", id: `band-rate-${band.id}`,
        tooltip: `${band.name} Rate: Override the global rate for this band. "Global" follows the main Rate knob. Set a specific division for polymetric sequencing.`,
    });
    ["Global", ...RATE_ITEMS].forEach((text, i) => {
        const option = el("option", { text });
        option.value = String(i);
        select.appendChild(option);
    });
    return select;
}

function createBandMix(band) {
    const b = band.id;
    const mix = el("div", {
        className: "band-mix",
        tooltip: `${band.name} Mix: Controls how much the volume drops on OFF steps. At 100%, OFF steps are fully silent. At 0%, no gating occurs.`,
    });
    const slider = el("input", { className: "band-mix-slider", id: `band-mix-${b}` });
    slider.type = "range";
    slider.min = "0";
    slider.max = "100";
    slider.value = "100";
    mix.append(el("label", { text: "Mix" }), slider);

    const depth = bandState(b, "_depth");
    if (depth) {
        const pull = () => { slider.value = Math.round(depth.getNormalisedValue() * 100); };
        depth.valueChangedEvent.addListener(pull);
        pull();
        slider.addEventListener("input", () => depth.setNormalisedValue(Number(slider.value) / 100));
    }
    return mix;
}

function createDividerSlider(paramId, cssClass, tooltipText) {
    const wrapper = el("div", { className: cssClass, tooltip: tooltipText });
    const slider = el("input", { id: `divider-slider-${paramId}` });
    slider.type = "range";
    slider.min = "0";
    slider.max = "1000";
    wrapper.appendChild(slider);

    const param = state.stepStates.get(paramId);
    if (!param)
        return wrapper;

    const pull = () => { slider.value = param.getNormalisedValue() * 1000; };
    param.valueChangedEvent.addListener(pull);
    pull();

    slider.addEventListener("input", () => {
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
        const s = state.stepStates.get(freqParamOrder[j]);
        return s ? s.getNormalisedValue() : fallback;
    };
    const lower = i > 0 ? neighbour(i - 1, 0) : 0;
    const upper = i < freqParamOrder.length - 1 ? neighbour(i + 1, 1) : 1;
    return Math.min(upper, Math.max(lower, raw));
}

// ---------------------------------------------------------------------------
// Frequency labels

function formatFreq(hz) {
    if (hz >= 1000) {
        const k = hz / 1000;
        return (Number.isInteger(k) ? String(k) : k.toFixed(1)) + " kHz";
    }
    return Math.round(hz) + " Hz";
}

function updateAllBandFreqDisplays() {
    const crossovers = ["crossover_1", "crossover_2", "crossover_3"].map((id) => state.stepStates.get(id));
    if (crossovers.some((s) => !s))
        return;

    const [c0, c1, c2] = crossovers.map((s) => s.getScaledValue()).sort((a, b) => a - b);
    const low = state.stepStates.get("freq_low");
    const high = state.stepStates.get("freq_high");
    const bounds = [low ? low.getScaledValue() : 20, c0, c1, c2, high ? high.getScaledValue() : 20000];

    for (let b = 0; b < NUM_BANDS; b++) {
        const label = document.getElementById(`freq-${b}`);
        // Each bound is kept whole; a long range breaks only at the dash.
        if (label)
            label.replaceChildren(el("span", { text: formatFreq(bounds[b]) }), " - ", el("span", { text: formatFreq(bounds[b + 1]) }));
    }
}

// ---------------------------------------------------------------------------
// Step editing

function startStepInteraction(band, step, cell, event) {
    if (event.button !== 0)
        return;
    event.preventDefault();
    if (state.euclideanActive[band])
        return;

    const startY = event.clientY;
    const startVel = stepLevel(band, step);
    const shiftHeld = event.shiftKey;
    let dragging = false;

    const onMove = (e) => {
        const deltaY = startY - e.clientY;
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
        if (dragging)
            return;
        if (shiftHeld)
            cycleVelocity(band, step);
        else
            toggleStep(band, step);
    };

    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
}

function setStepLevel(band, step, level) {
    const stepState = state.stepStates.get(stepParamId(band, step));
    if (stepState)
        stepState.setNormalisedValue(level);
    updateStepVisual(band, step, level);
}

function toggleStep(band, step) {
    if (state.euclideanActive[band])
        return;
    setStepLevel(band, step, stepLevel(band, step) > ACTIVE_LEVEL ? 0.0 : 1.0);
}

function cycleVelocity(band, step) {
    if (state.euclideanActive[band])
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

function updateStepVisual(band, step, level) {
    if (state.euclideanActive[band])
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

function clearBand(b) {
    if (state.euclideanActive[b])
        return;
    for (let s = 0; s < NUM_STEPS; s++)
        setStepLevel(b, s, 0.0);
}

function randomizeBand(b) {
    if (state.euclideanActive[b])
        return;
    for (let s = 0; s < NUM_STEPS; s++)
        setStepLevel(b, s, Math.random() < 0.5 ? 0.5 + 0.5 * Math.random() : 0.0);
}

// ---------------------------------------------------------------------------
// Band rate drop-downs

function initializeBandRateDropdowns() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const rateState = bandState(b, "_rate");
        const select = document.getElementById(`band-rate-${b}`);
        if (!rateState || !select)
            continue;
        const pull = () => { select.selectedIndex = rateState.getChoiceIndex(); };
        rateState.valueChangedEvent.addListener(pull);
        pull();
        select.addEventListener("change", () => rateState.setChoiceIndex(select.selectedIndex));
    }
}

// ---------------------------------------------------------------------------
// Tooltips

const TOOLTIP_GAP = 8;
const TOOLTIP_EDGE = 10;

function applyTooltipClasses() {
    const toggle = document.getElementById("tooltip-toggle");
    const container = document.getElementById("plugin-container");
    if (toggle) toggle.classList.toggle("active", state.tooltipsEnabled);
    if (container) container.classList.toggle("tooltips-enabled", state.tooltipsEnabled);
}

function initializeTooltips() {
    const toggle = document.getElementById("tooltip-toggle");
    const box = document.getElementById("tooltip");
    const container = document.getElementById("plugin-container");
    if (!toggle || !box || !container)
        return;

    toggle.addEventListener("click", () => {
        state.tooltipsEnabled = !state.tooltipsEnabled;
        applyTooltipClasses();
        if (!state.tooltipsEnabled)
            box.classList.remove("visible");
        try {
            Juce.getNativeFunction("setTooltipsEnabled")(state.tooltipsEnabled).catch(() => {});
        } catch (e) {
            // The switch still works on the page without a native side.
        }
    });

    container.addEventListener("mouseover", (e) => {
        if (!state.tooltipsEnabled)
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

function placeTooltip(box, target, container) {
    const rect = target.getBoundingClientRect();
    const cont = container.getBoundingClientRect();
    const w = box.offsetWidth || 200;
    const h = box.offsetHeight || 40;

    let left = rect.left - cont.left + rect.width / 2;
    const above = rect.top - cont.top - TOOLTIP_GAP;

    if (left - w / 2 < TOOLTIP_EDGE)
        left = w / 2 + TOOLTIP_EDGE;
    else if (left + w / 2 > cont.width - TOOLTIP_EDGE)
        left = cont.width - w / 2 - TOOLTIP_EDGE;

    const top = above - h >= 0 ? above - h : rect.bottom - cont.top + TOOLTIP_GAP;

    box.style.left = left + "px";
    box.style.top = top + "px";
    box.style.transform = "translateX(-50%)";
}

// ---------------------------------------------------------------------------
// Preset bar

function initializePresetManager() {
    const nameBox = document.getElementById("presetName");
    if (!nameBox)
        return;
    const list = document.getElementById("presetDropdown");

    const hideList = () => { if (list) list.classList.remove("show"); };

    const manager = new PresetManager({
        displayElement: nameBox,
        prevButton: document.getElementById("prevPreset"),
        nextButton: document.getElementById("nextPreset"),
        saveButton: document.getElementById("savePreset"),
        loadButton: document.getElementById("loadPreset"),
        getNativeFunction: Juce.getNativeFunction,
        onPresetChanged: (name) => { console.log("Preset loaded:", name); hideList(); },
        onPresetListUpdated: (names) => console.log("Preset list updated:", names.length, "presets"),
        onSaveRefused: (name) => showPresetNotice(`Could not save "${name}": choose another name.`),
    });
    manager.initialize();

    if (!list)
        return;

    const showList = () => {
        const names = manager.getPresetList();
        list.replaceChildren();
        if (names.length === 0) {
            const empty = el("div", { className: "preset-dropdown-item", text: "No presets" });
            empty.style.opacity = "0.5";
            list.appendChild(empty);
            list.classList.add("show");
            return;
        }
        const current = manager.getCurrentPreset();
        for (const name of names) {
            const item = el("div", { className: "preset-dropdown-item", text: name });
            if (name === current)
                item.classList.add("active");
            item.addEventListener("click", (e) => {
                e.stopPropagation();
                manager.loadPreset(name);
                hideList();
            });
            list.appendChild(item);
        }
        list.classList.add("show");
        const active = list.querySelector(".active");
        if (active)
            active.scrollIntoView({ block: "nearest" });
    };

    nameBox.addEventListener("click", (e) => {
        e.stopPropagation();
        if (list.classList.contains("show"))
            hideList();
        else
            showList();
    });
    document.addEventListener("click", hideList);
}

// A short message under the preset bar, in the page's own look. It goes away by itself or with
// the user's next click or key press.
const NOTICE_MS = 5000;
let hidePresetNotice = null;

function showPresetNotice(text) {
    const bar = document.querySelector(".preset-bar");
    if (!bar)
        return;
    if (hidePresetNotice)
        hidePresetNotice();

    let notice = document.getElementById("presetNotice");
    if (!notice) {
        notice = el("div", { className: "preset-notice", id: "presetNotice" });
        notice.setAttribute("role", "status");
        bar.appendChild(notice);
    }
    notice.textContent = text;
    notice.classList.add("show");

    const hide = () => {
        clearTimeout(timer);
        document.removeEventListener("mousedown", hide, true);
        document.removeEventListener("keydown", hide, true);
        notice.classList.remove("show");
        hidePresetNotice = null;
    };
    const timer = setTimeout(hide, NOTICE_MS);
    document.addEventListener("mousedown", hide, true);
    document.addEventListener("keydown", hide, true);
    hidePresetNotice = hide;
}

// ---------------------------------------------------------------------------
// Band controls panel

const PANEL_ROWS = [
    { id: "euc-steps", suffix: "_euc_steps", toNormalised: (v) => (v - 1) / 31 },
    { id: "euc-pulses", suffix: "_euc_pulses", toNormalised: (v) => (v - 1) / 31 },
    { id: "euc-offset", suffix: "_euc_offset", toNormalised: (v) => v / 31 },
    { id: "euc-phase", suffix: "_phase_offset", toNormalised: (v) => v / 31 },
];

function setupEuclideanPanel() {
    const panel = document.getElementById("euclidean-panel");
    const close = document.getElementById("euc-close");
    if (panel && close)
        close.addEventListener("click", () => panel.classList.remove("visible"));
}

function openEuclideanPanel(b) {
    const panel = document.getElementById("euclidean-panel");
    document.getElementById("euc-band-title").textContent = `${bands[b].name} Band Controls`;
    syncEuclideanControls(b);
    panel.classList.add("visible");
}

const bandStepsText = (n) => (n === 0 ? "Global" : String(n));

function syncEuclideanControls(b) {
    for (const row of PANEL_ROWS) {
        const slider = document.getElementById(row.id);
        const display = document.getElementById(row.id + "-value");
        const param = bandState(b, row.suffix);
        if (!slider || !param)
            continue;
        const show = () => { if (display) display.textContent = String(Math.round(param.getScaledValue())); };
        slider.value = param.getScaledValue();
        show();
        slider.oninput = () => {
            param.setNormalisedValue(row.toNormalised(Number(slider.value)));
            show();
        };
    }

    const slider = document.getElementById("euc-band-steps");
    const display = document.getElementById("euc-band-steps-value");
    const param = bandState(b, "_steps");
    if (!slider || !param)
        return;
    const current = Math.round(param.getScaledValue());
    slider.value = current;
    if (display) display.textContent = bandStepsText(current);
    slider.oninput = () => {
        let v = Math.trunc(Number(slider.value));
        // A count of 1 means the same as 0 (follow the global count): skip it.
        if (v === 1) v = 0;
        slider.value = v;
        param.setNormalisedValue(v / 32);
        if (display) display.textContent = bandStepsText(v);
    };
}

// ---------------------------------------------------------------------------
// Euclidean display

function toggleEuclideanMode(b) {
    const eucOn = bandState(b, "_euc_on");
    if (eucOn)
        eucOn.setValue(!eucOn.getValue());
}

function updateBandModeIndicator(b, isEuclidean) {
    const mode = document.getElementById(`mode-${b}`);
    if (!mode)
        return;
    mode.textContent = isEuclidean ? "Euclidean" : "Manual";
    mode.classList.toggle("euclidean", isEuclidean);
}

// Same bucket fill as the engine, so the page shows what the band plays.
function generateEuclidean(steps, pulses, offset) {
    const pattern = new Array(NUM_STEPS).fill(false);
    steps = Math.min(steps, NUM_STEPS);
    if (pulses > steps)
        pulses = steps;
    if (pulses <= 0 || steps <= 0)
        return pattern;

    let bucket = 0;
    for (let i = 0; i < steps; i++) {
        bucket += pulses;
        if (bucket >= steps) {
            bucket -= steps;
            pattern[i] = true;
        }
    }

    if (offset > 0 && offset < steps) {
        const head = pattern.slice(0, steps);
        for (let i = 0; i < steps; i++)
            pattern[i] = head[(i + offset) % steps];
    }
    return pattern;
}

function updateEuclideanGrid(b) {
    const eucOn = bandState(b, "_euc_on");
    const isEuclidean = eucOn ? eucOn.getValue() === true : false;
    state.euclideanActive[b] = isEuclidean;
    updateBandModeIndicator(b, isEuclidean);

    const cells = cachedCells[b];
    if (isEuclidean) {
        const scaled = (suffix) => {
            const s = bandState(b, suffix);
            return s ? Math.round(s.getScaledValue()) : 0;
        };
        const length = state.bandSteps[b] >= 2 ? state.bandSteps[b] : scaled("_euc_steps");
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

function initializeEuclideanListeners() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const eucOn = bandState(b, "_euc_on");
        if (eucOn)
            eucOn.valueChangedEvent.addListener(() => updateEuclideanGrid(b));
        for (const suffix of ["_euc_steps", "_euc_pulses", "_euc_offset"]) {
            const s = bandState(b, suffix);
            if (s)
                s.valueChangedEvent.addListener(() => { if (state.euclideanActive[b]) updateEuclideanGrid(b); });
        }
        updateEuclideanGrid(b);
    }

    for (const id of freqParamOrder) {
        const s = state.stepStates.get(id);
        if (s)
            s.valueChangedEvent.addListener(updateAllBandFreqDisplays);
    }
    updateAllBandFreqDisplays();
}

// ---------------------------------------------------------------------------
// Per-band step count

function initializeBandStepsListeners() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const s = bandState(b, "_steps");
        if (!s)
            continue;
        state.bandSteps[b] = Math.round(s.getScaledValue());
        s.valueChangedEvent.addListener(() => {
            state.bandSteps[b] = Math.round(s.getScaledValue());
            updateStepVisibility();
            if (state.euclideanActive[b])
                updateEuclideanGrid(b);
        });
    }
    updateStepVisibility();
}

// ---------------------------------------------------------------------------
// Mute and solo: both work through the band enable parameters.

function isBandEnabled(b) {
    const enable = bandState(b, "_enable");
    return enable ? enable.getValue() === true : true;
}

function toggleMute(b) {
    const enable = bandState(b, "_enable");
    if (!enable)
        return;
    const wasEnabled = enable.getValue() === true;
    enable.setValue(!wasEnabled);
    if (state.soloedBand === b && wasEnabled) {
        state.soloedBand = -1;
        updateAllSoloVisuals();
    }
    updateMuteVisual(b);
}

function toggleSolo(b) {
    if (state.soloedBand === b) {
        for (let i = 0; i < NUM_BANDS; i++) {
            const enable = bandState(i, "_enable");
            if (enable)
                enable.setValue(state.preSoloEnables[i]);
        }
        state.soloedBand = -1;
    } else {
        for (let i = 0; i < NUM_BANDS; i++)
            state.preSoloEnables[i] = isBandEnabled(i);
        for (let i = 0; i < NUM_BANDS; i++) {
            const enable = bandState(i, "_enable");
            if (enable)
                enable.setValue(i === b);
        }
        state.soloedBand = b;
    }
    for (let i = 0; i < NUM_BANDS; i++)
        updateMuteVisual(i);
    updateAllSoloVisuals();
}

function updateMuteVisual(b) {
    const disabled = !isBandEnabled(b);
    const mute = document.getElementById(`mute-${b}`);
    if (mute)
        mute.classList.toggle("active", disabled);
    const row = document.querySelector(`.band-row[data-band="${b}"]`);
    if (row)
        row.classList.toggle("muted", disabled);
}

function updateAllSoloVisuals() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const solo = document.getElementById(`solo-${b}`);
        if (solo)
            solo.classList.toggle("active", b === state.soloedBand);
    }
}

function initializeMuteSoloListeners() {
    for (let b = 0; b < NUM_BANDS; b++) {
        const enable = bandState(b, "_enable");
        if (!enable)
            continue;
        enable.valueChangedEvent.addListener(() => {
            updateMuteVisual(b);
            if (state.soloedBand >= 0 && !isBandEnabled(state.soloedBand)) {
                state.soloedBand = -1;
                updateAllSoloVisuals();
            }
        });
        updateMuteVisual(b);
    }
}

// Exposed for the page's own diagnostics and tests; not used by the editor.
window.generateEuclidean = generateEuclidean;
window.formatFreq = formatFreq;
