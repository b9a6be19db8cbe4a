// Kavoline editor page: binds the page to the plug-in's parameters through JUCE's relays, builds
// the step grid and shows what the engine plays. This module starts the page; each part of it
// lives in a module of its own.
import * as Juce from "./juce/index.js";
import { initializeBandRateDropdowns, initializeBandStepsListeners, renderGrid } from "./bands.js";
import { setupEuclideanPanel } from "./band-panel.js";
import { initializeFrequencyLabels } from "./dividers.js";
import { initializeEditHistory } from "./edit-history.js";
import { initializeEuclideanListeners } from "./euclidean.js";
import { initializeGlobalParameters } from "./footer.js";
import { bindStepStates, updatePlayhead } from "./grid.js";
import { createLog } from "./log.js";
import { initializeMuteSoloListeners } from "./mute-solo.js";
import { bindBandParameters } from "./params.js";
import { initializePresetManager } from "./presets.js";
import { initializeScaling } from "./scale.js";
import { initializeTooltips, restoreTooltipState } from "./tooltips.js";
import { initializeWaveforms, restoreWaveformsShown, updateLevels } from "./waveforms.js";

const log = createLog();

// The functions that the editor calls by script; they must exist before the page has loaded.
window.updatePlayhead = function (b0, b1, b2, b3, hasSignal) {
    updatePlayhead([b0, b1, b2, b3], hasSignal === true);
};

window.restoreTooltipState = restoreTooltipState;
window.restoreWaveformsShown = restoreWaveformsShown;
window.updateLevels = updateLevels;

document.addEventListener("DOMContentLoaded", () => {
    log.info("Kavoline UI initializing...");
    log.info("JUCE backend:", window.__JUCE__ && window.__JUCE__.backend);

    initializeScaling();
    initializeGlobalParameters();
    bindBandParameters();
    bindStepStates();
    renderGrid();
    setupEuclideanPanel();
    initializeEuclideanListeners();
    initializeFrequencyLabels();
    initializeBandRateDropdowns();
    initializeTooltips();
    initializeWaveforms();
    initializePresetManager();
    initializeBandStepsListeners();
    initializeMuteSoloListeners();
    initializeEditHistory();
    requestVersion();

    log.info("Kavoline UI initialized");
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
