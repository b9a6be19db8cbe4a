// Preset browser: the page's view of the preset library (current name, cached list) and the
// calls into the native preset functions. Preset contents never pass through the page.
import { createLog } from "../js/log.js";

const log = createLog("[PresetManager] ");

const NATIVE_FUNCTIONS = [
    "savePreset",
    "savePresetWithDialog",
    "loadPreset",
    "loadPresetFromFile",
    "getPresetList",
    "getCurrentPreset",
    "selectNextPreset",
    "selectPreviousPreset",
    "deletePreset",
    "isFactoryPreset",
];

const BRIDGE_POLL_MS = 50;

// The editor emits this backend event, with the object {"name": ...}, whenever the processor's
// current preset name changes from any source: a host program change, a restored state, a load.
const PRESET_CHANGED_EVENT = "presetChanged";

const failedDialog = () => ({ success: false, name: "" });

function bridgeReady() {
    return typeof window !== "undefined" && window.__JUCE__ !== undefined && window.__JUCE__.backend !== undefined;
}

function waitForBridge() {
    return new Promise((resolve) => {
        const check = () => (bridgeReady() ? resolve() : setTimeout(check, BRIDGE_POLL_MS));
        check();
    });
}

export class PresetManager {
    constructor(options = {}) {
        this.displayElement = options.displayElement || null;
        this.prevButton = options.prevButton || null;
        this.nextButton = options.nextButton || null;
        this.saveButton = options.saveButton || null;
        this.loadButton = options.loadButton || null;
        this.deleteButton = options.deleteButton || null;
        this.getNativeFunction = options.getNativeFunction || null;
        this.onPresetChanged = options.onPresetChanged || (() => {});
        this.onPresetListUpdated = options.onPresetListUpdated || (() => {});
        this.onSaveRefused = options.onSaveRefused || (() => {});

        this.currentPreset = "Default";
        this.presetList = [];
        this.isInitialized = false;
        // Counts the names the editor announced, so that a slower answer cannot undo a newer name.
        this._announcedNames = 0;

        for (const name of NATIVE_FUNCTIONS)
            this["_" + name] = null;
    }

    async initialize() {
        if (this.isInitialized)
            return;

        await waitForBridge();

        if (!this.getNativeFunction) {
            log.error("getNativeFunction not provided - native functions unavailable");
            return;
        }

        for (const name of NATIVE_FUNCTIONS)
            this["_" + name] = this.getNativeFunction(name);

        window.__JUCE__.backend.addEventListener(PRESET_CHANGED_EVENT, (payload) => this._nameAnnounced(payload));

        this._bind(this.prevButton, () => this.selectPrevious());
        this._bind(this.nextButton, () => this.selectNext());
        this._bind(this.saveButton, () => this.saveWithDialog());
        this._bind(this.loadButton, () => this.loadFromFile());
        this._bind(this.deleteButton, () => this.promptDelete());

        await this.refresh();
        this.isInitialized = true;
    }

    _bind(button, action) {
        if (button)
            button.addEventListener("click", () => { action(); });
    }

    _updateDisplay() {
        if (this.displayElement)
            this.displayElement.textContent = this.currentPreset;
    }

    _nameAnnounced(payload) {
        if (!payload || typeof payload.name !== "string")
            return;
        this._announcedNames++;
        this.currentPreset = payload.name || "Default";
        this._updateDisplay();
    }

    async refresh() {
        try {
            const current = await this._getCurrentPreset();
            const announcedBefore = this._announcedNames;
            const list = await this._getPresetList();
            if (this._announcedNames === announcedBefore)
                this.currentPreset = current || "Default";
            this.presetList = Array.isArray(list) ? list.map(String) : [];
            this._updateDisplay();
            this.onPresetListUpdated(this.getPresetList());
        } catch (error) {
            log.error("Refresh failed:", error);
        }
    }

    async loadPreset(name) {
        try {
            const ok = await this._loadPreset(name);
            if (ok === true) {
                this.currentPreset = name;
                this._updateDisplay();
                this.onPresetChanged(name);
            }
            return ok === true;
        } catch (error) {
            log.error("Load failed:", error);
            return false;
        }
    }

    async selectNext() {
        return this._selectNeighbour(this._selectNextPreset, "selectNext");
    }

    async selectPrevious() {
        return this._selectNeighbour(this._selectPreviousPreset, "selectPrevious");
    }

    async _selectNeighbour(nativeFunction, label) {
        try {
            const name = await nativeFunction();
            if (typeof name === "string" && name.length > 0)
                return await this.loadPreset(name);
            return false;
        } catch (error) {
            log.error(`${label} failed:`, error);
            return false;
        }
    }

    async savePreset(name) {
        if (typeof name !== "string" || name.trim().length === 0) {
            log.warn("Empty preset name");
            return false;
        }
        const trimmed = name.trim();
        try {
            const ok = await this._savePreset(trimmed);
            if (ok === true) {
                this.currentPreset = trimmed;
                await this.refresh();
                this.onPresetChanged(this.currentPreset);
            } else {
                this.onSaveRefused(trimmed);
            }
            return ok === true;
        } catch (error) {
            log.error("Save failed:", error);
            return false;
        }
    }

    async saveWithDialog() {
        try {
            const result = await this._savePresetWithDialog();
            if (!result || result.success !== true) {
                // A cancelled dialog answers without a name; a name the library refused comes back.
                if (result && typeof result.name === "string" && result.name !== "")
                    this.onSaveRefused(result.name);
                return failedDialog();
            }
            this.currentPreset = String(result.name);
            this._updateDisplay();
            await this.refresh();
            this.onPresetChanged(this.currentPreset);
            return result;
        } catch (error) {
            log.error("saveWithDialog failed:", error);
            return failedDialog();
        }
    }

    async loadFromFile() {
        try {
            const result = await this._loadPresetFromFile();
            if (!result || result.success !== true)
                return failedDialog();
            this.currentPreset = result.name ? String(result.name) : "Loaded Preset";
            this._updateDisplay();
            await this.refresh();
            this.onPresetChanged(this.currentPreset);
            return result;
        } catch (error) {
            log.error("loadFromFile failed:", error);
            return failedDialog();
        }
    }

    async deletePreset(name) {
        try {
            if (await this._isFactoryPreset(name)) {
                log.warn("Cannot delete factory presets");
                return false;
            }
            const ok = await this._deletePreset(name);
            if (ok === true)
                await this.refresh();
            return ok === true;
        } catch (error) {
            log.error("Delete failed:", error);
            return false;
        }
    }

    async isFactoryPreset(name) {
        try {
            return (await this._isFactoryPreset(name)) === true;
        } catch (error) {
            log.error("isFactoryPreset failed:", error);
            return false;
        }
    }

    promptDelete() {
        const name = this.currentPreset;
        if (window.confirm(`Delete preset "${name}"?`))
            this.deletePreset(name);
    }

    getCurrentPreset() {
        return this.currentPreset;
    }

    getPresetList() {
        return [...this.presetList];
    }
}

function makeButton(className, title, text) {
    const button = document.createElement("button");
    button.className = className;
    button.title = title;
    button.textContent = text;
    return button;
}

export function createPresetBar(containerId, options = {}) {
    const container = document.getElementById(containerId);
    if (!container) {
        log.error("Container not found: " + containerId);
        return null;
    }

    const bar = document.createElement("div");
    bar.className = "preset-bar";
    Object.assign(bar.style, { display: "flex", alignItems: "center", gap: "8px" });

    const prevButton = makeButton("preset-prev", "Previous preset", "<");
    const displayElement = document.createElement("span");
    displayElement.className = "preset-name";
    Object.assign(displayElement.style, { minWidth: "120px", textAlign: "center" });
    displayElement.textContent = "Default";
    const nextButton = makeButton("preset-next", "Next preset", ">");
    const loadButton = makeButton("preset-load", "Load preset from file", "Load");
    const saveButton = makeButton("preset-save", "Save preset", "Save");

    bar.append(prevButton, displayElement, nextButton, loadButton, saveButton);
    container.replaceChildren(bar);

    const manager = new PresetManager({
        displayElement, prevButton, nextButton, loadButton, saveButton,
        ...options,
    });
    manager.initialize();
    return manager;
}

if (typeof window !== "undefined") {
    window.BrelamonPresetManager = PresetManager;
    window.createPresetBar = createPresetBar;
}
