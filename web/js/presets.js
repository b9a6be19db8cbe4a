// The header's preset bar: one PresetManager for its buttons and name, the drop-down list of
// preset names, and a notice when the library refuses a name.
import * as Juce from "./juce/index.js";
import { el } from "./dom.js";
import { PresetManager } from "../modules/preset-manager.js";

export function initializePresetManager() {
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
        onPresetChanged: hideList,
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
