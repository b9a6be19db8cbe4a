// Test harness for the editor page: a local server that serves the page the way the editor's
// resource provider does, headless Chromium, and a stand-in for the plug-in's native side that
// speaks JUCE's own web-view protocol (window.__JUCE__) with the real parameter set and an
// in-memory preset library.
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const webDir = path.join(repoRoot, "web");

// What the plug-in itself says about the page, written by the build (tools/page-data): its
// parameters, the paths the editor serves with their MIME types, JUCE's scripts and the version.
function pageDataFile() {
    if (process.env.KAVOLINE_PAGE_DATA)
        return process.env.KAVOLINE_PAGE_DATA;
    return path.join(process.env.KAVOLINE_BUILD || path.join(repoRoot, "build"), "page-data.json");
}

function readPageData() {
    const file = pageDataFile();
    assert.ok(fs.existsSync(file), `missing ${file}: build it first (ninja -C build KavolinePageDataFile), `
        + "or point KAVOLINE_PAGE_DATA at it");
    return JSON.parse(fs.readFileSync(file, "utf8"));
}

export const pageData = readPageData();

// The editor's resource table: exact, case-sensitive paths. The page is served in the layout of
// the web folder; JUCE's scripts come from the JUCE tree that the build compiled in.
function sourceOf(urlPath) {
    if (urlPath === "/")
        return path.join(webDir, "index.html");
    if (urlPath.startsWith("/js/juce/"))
        return path.join(pageData.juceScripts, urlPath.slice("/js/juce/".length));
    return path.join(webDir, urlPath);
}

const ROUTES = Object.fromEntries(pageData.routes.map((r) => [r.path, [sourceOf(r.path), r.mimeType]]));

export const VIEW = { width: 850, height: 550 };

export function artifactsDir() {
    const dir = process.env.KAVOLINE_ARTIFACTS || path.join(repoRoot, "artifacts/web");
    fs.mkdirSync(dir, { recursive: true });
    return dir;
}

// ---------------------------------------------------------------------------
// Parameter set of the plug-in, in creation order, as the plug-in's layout defines it.

export function parameterSet() {
    return pageData.parameters.map((p) => ({
        id: p.id, name: p.name, kind: p.kind, start: p.start, end: p.end, interval: p.interval, skew: p.skew,
        def: p.default, ...(p.choices ? { choices: p.choices } : {}),
    }));
}

export const NATIVE_FUNCTIONS = [
    "setTooltipsEnabled", "setWaveformsShown", "savePreset", "loadPreset", "getPresetList", "getCurrentPreset",
    "selectNextPreset", "selectPreviousPreset", "deletePreset", "isFactoryPreset",
    "savePresetWithDialog", "loadPresetFromFile", "getPluginVersion",
    "beginEditGroup", "endEditGroup", "undoEdit", "redoEdit", "setEditorScale",
];

export const FACTORY_NAMES = [
    "Init", "Classic Sidechain", "Trance Gate 16th", "Dubstep Pulse", "Ambient Shimmer",
    "Polymetric Machine", "Bass Foundation", "Hi-Hat Chop", "Phase Cascade", "Euclidean Groove",
    "Half-Time Feel", "Triplet Bounce",
];

function bandConfig(values, b, [enable, euc, eucSteps, pulses, offset, depth, rate, phase, steps]) {
    Object.assign(values, {
        [`band${b}_enable`]: enable, [`band${b}_euc_on`]: euc, [`band${b}_euc_steps`]: eucSteps,
        [`band${b}_euc_pulses`]: pulses, [`band${b}_euc_offset`]: offset, [`band${b}_rate`]: rate,
        [`band${b}_phase_offset`]: phase, [`band${b}_steps`]: steps, [`band${b}_depth`]: depth,
    });
}

function stepLevels(values, b, levels) {
    for (let s = 0; s < 32; s++)
        values[`step_b${b}_s${s}`] = levels[s] || 0;
}

// Plain parameter values of two factory presets with Euclidean bands (indices for choices).
export function factoryPresetValues() {
    const dubstep = { mix: 1, steps: 8, rate: 3, swing: 0, attack: 2, release: 15, crossover_1: 80, crossover_2: 300, crossover_3: 3000 };
    bandConfig(dubstep, 0, [1, 1, 8, 5, 0, 1, 3, 0, 0]);
    bandConfig(dubstep, 1, [1, 1, 8, 3, 0, 0.9, 4, 1, 0]);
    bandConfig(dubstep, 2, [1, 0, 8, 8, 0, 0.4, 0, 0, 0]);
    stepLevels(dubstep, 2, [1, 0, 0.6, 0, 0.8, 0, 0.5, 0]);
    bandConfig(dubstep, 3, [1, 0, 8, 8, 0, 0.15, 0, 0, 0]);
    stepLevels(dubstep, 3, [1, 0.6, 0.8, 0.6, 1, 0.6, 0.8, 0.6]);

    const groove = { mix: 1, steps: 16, rate: 3, swing: 0.15, attack: 5, release: 12, crossover_1: 120, crossover_2: 500, crossover_3: 4000 };
    bandConfig(groove, 0, [1, 1, 16, 4, 0, 1, 3, 0, 0]);
    bandConfig(groove, 1, [1, 1, 16, 7, 1, 0.9, 0, 2, 0]);
    bandConfig(groove, 2, [1, 1, 16, 9, 0, 0.85, 0, 5, 0]);
    bandConfig(groove, 3, [1, 1, 16, 11, 2, 0.75, 5, 1, 0]);

    return { "Dubstep Pulse": dubstep, "Euclidean Groove": groove };
}

// ---------------------------------------------------------------------------
// The native side, evaluated in the page before any page script (page.addInitScript).
// Mirrors JUCE's relays and parameter attachments: ranges with skew and interval, snapping
// to legal values, 32-bit float storage, an echo of every accepted change, and native
// functions answered through "__juce__complete".

function nativeDouble(config) {
    const FLOAT_EPSILON = 1.1920929e-7;
    const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
    const approximatelyEqual = (a, b) => Math.abs(a - b) <= FLOAT_EPSILON * Math.max(1, Math.abs(a), Math.abs(b));

    // ---- parameters
    const params = new Map();
    config.params.forEach((def, index) => {
        params.set(def.id, { ...def, index, plain: def.def, relayValue: def.def });
    });

    const range = {
        toNormalised(p, v) {
            const snapped = range.snap(p, v);
            let proportion = clamp((snapped - p.start) / (p.end - p.start), 0, 1);
            if (p.kind === "float" && p.skew !== 1)
                proportion = Math.pow(proportion, p.skew);
            return Math.fround(proportion);
        },
        fromNormalised(p, n) {
            let proportion = clamp(n, 0, 1);
            if (p.kind === "float" && p.skew !== 1 && proportion > 0)
                proportion = Math.exp(Math.log(proportion) / p.skew);
            return range.snap(p, p.start + (p.end - p.start) * proportion);
        },
        snap(p, v) {
            if (p.kind !== "float")
                return Math.round(clamp(v, p.start, p.end));
            if (p.interval > 0)
                v = p.start + p.interval * Math.floor((v - p.start) / p.interval + 0.5);
            return Math.fround(v <= p.start ? p.start : v >= p.end ? p.end : v);
        },
    };

    const relayEventId = (p) =>
        (p.kind === "bool" ? "__juce__toggle" : p.kind === "choice" ? "__juce__comboBox" : "__juce__slider") + p.id;

    // ---- message passing with the page, both ways asynchronous like the real web view
    let pending = 0;
    const later = (fn, delay = 0) => {
        pending++;
        setTimeout(() => { pending--; fn(); }, delay);
    };
    const toPage = (eventId, object) =>
        later(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(object)));

    const host = {
        log: [],
        calls: [],
        gestures: [],
        sent: [],
        tooltipsEnabled: false,
        holdCalls: !!config.holdCalls,
        heldCalls: [],
        pendingDialog: null,
        library: {
            factory: [...config.factoryNames],
            user: [...(config.userNames || [])],
            current: config.currentPreset || "Default",
            presets: config.presets || {},
            broken: new Set(config.brokenPresets || []),
        },
    };

    function sendValue(p) {
        if (p.kind === "bool")
            toPage(relayEventId(p), { eventType: "valueChanged", value: p.plain >= 0.5 });
        else if (p.kind === "choice")
            toPage(relayEventId(p), { eventType: "valueChanged", value: range.toNormalised(p, p.plain) });
        else {
            p.relayValue = p.plain;
            toPage(relayEventId(p), { eventType: "valueChanged", value: p.plain });
        }
    }

    function sendProperties(p) {
        const object = { eventType: "propertiesChanged", name: p.name, parameterIndex: p.index };
        if (p.kind === "float" || p.kind === "int") {
            Object.assign(object, {
                start: p.start, end: p.end, skew: p.skew, label: "",
                numSteps: Math.trunc((p.end - p.start) / p.interval) + 1, interval: p.interval,
            });
        }
        if (p.kind === "choice")
            object.choices = p.choices;
        toPage(relayEventId(p), object);
    }

    // Sets a parameter from a normalised value and notifies its attachment, which echoes it.
    // What the page changes goes into the undo history.
    function setNormalised(p, normalised, source) {
        const before = range.toNormalised(p, p.plain);
        if (approximatelyEqual(before, normalised))
            return;
        p.plain = p.kind === "bool" ? (normalised >= 0.5 ? 1 : 0) : range.fromNormalised(p, normalised);
        host.log.push({ id: p.id, value: p.plain, source });
        if (source === "page")
            recordPageChange(p, before, range.toNormalised(p, p.plain));
        sendValue(p);
    }

    // ---- the editor's undo history, as the plug-in keeps it: the page's changes between
    // "beginEditGroup" and "endEditGroup" are one step (outside a group each is one), a preset
    // load asked for by the page is one step with its name, host changes are never recorded;
    // undo and redo set values as complete gestures and answer the ids they set.
    const MAX_HISTORY_STEPS = 200;
    const history = { undo: [], redo: [], group: null };
    host.history = history;

    function pushStep(step) {
        history.undo.push(step);
        if (history.undo.length > MAX_HISTORY_STEPS)
            history.undo.shift();
        history.redo = [];
    }

    function closeGroup() {
        const group = history.group;
        history.group = null;
        const changes = group ? [...group.values()].filter((c) => c.before !== c.after) : [];
        if (changes.length > 0)
            pushStep({ changes });
    }

    function recordPageChange(p, before, after) {
        if (!history.group)
            return pushStep({ changes: [{ id: p.id, before, after }] });
        const known = history.group.get(p.id);
        if (known)
            known.after = after;
        else
            history.group.set(p.id, { id: p.id, before, after });
    }

    function recordWholeChange(change) {
        closeGroup();
        const values = () => new Map([...params.values()].map((p) => [p.id, range.toNormalised(p, p.plain)]));
        const before = values();
        const nameBefore = lib.current;
        const ok = change();
        if (!ok)
            return ok;
        const after = values();
        const changes = [...before].filter(([id, v]) => v !== after.get(id)).map(([id, v]) => ({ id, before: v, after: after.get(id) }));
        if (changes.length > 0 || nameBefore !== lib.current)
            pushStep({ changes, name: [nameBefore, lib.current] });
        return ok;
    }

    function applyStep(name) {
        closeGroup();
        const back = name === "undoEdit";
        const from = back ? history.undo : history.redo;
        const step = from.pop();
        if (!step)
            return [];
        const changes = back ? [...step.changes].reverse() : step.changes;
        for (const c of changes) {
            host.gestures.push({ id: c.id, eventType: "historyGesture" });
            setNormalised(params.get(c.id), back ? c.before : c.after, back ? "undo" : "redo");
        }
        if (step.name)
            lib.current = back ? step.name[0] : step.name[1];
        (back ? history.redo : history.undo).push(step);
        return changes.map((c) => c.id);
    }

    let historySent = null;
    function announceHistory({ always = false } = {}) {
        const now = { canUndo: history.undo.length > 0, canRedo: history.redo.length > 0 };
        if (!always && historySent && historySent.canUndo === now.canUndo && historySent.canRedo === now.canRedo)
            return;
        historySent = now;
        toPage("editHistoryChanged", now);
    }

    function handleRelayEvent(p, payload) {
        switch (payload.eventType) {
            case "requestInitialUpdate":
                sendProperties(p);
                sendValue(p);
                return;
            case "sliderDragStarted":
            case "sliderDragEnded":
                host.gestures.push({ id: p.id, eventType: payload.eventType });
                return;
            case "valueChanged":
                break;
            default:
                throw new Error("unexpected relay event " + JSON.stringify(payload));
        }
        const v = payload.value;
        if (p.kind === "bool") {
            if (typeof v !== "boolean") throw new Error(`toggle ${p.id} sent ${JSON.stringify(v)}`);
            setNormalised(p, v ? 1 : 0, "page");
        } else if (p.kind === "choice") {
            if (typeof v !== "number") throw new Error(`combo box ${p.id} sent ${JSON.stringify(v)}`);
            setNormalised(p, range.toNormalised(p, range.fromNormalised(p, v)), "page");
        } else {
            if (typeof v !== "number" || !Number.isFinite(v)) throw new Error(`slider ${p.id} sent ${JSON.stringify(v)}`);
            host.sent.push({ id: p.id, value: v });
            // The relay only passes a value that differs from the last one it held.
            const unchanged = approximatelyEqual(p.relayValue, v);
            p.relayValue = v;
            if (unchanged)
                return;
            setNormalised(p, range.toNormalised(p, v), "page");
        }
    }

    // ---- preset library
    const lib = host.library;
    const byName = (a, b) => {
        const x = a.toLowerCase(), y = b.toLowerCase();
        return x < y ? -1 : x > y ? 1 : 0;
    };
    const presetList = () => [...lib.factory, ...lib.user].sort(byName);
    const isFactory = (name) => lib.factory.includes(name);
    const baseName = (file) => file.split("/").pop().replace(/\.[^.]*$/, "");

    function applyPreset(values) {
        for (const [id, plain] of Object.entries(values || {}))
            host.setParam(id, plain);
    }

    function loadPreset(name) {
        if (!presetList().includes(name) || lib.broken.has(name))
            return false;
        applyPreset(lib.presets[name]);
        lib.current = name;
        return true;
    }

    // The library on Linux takes any file name: no "/", no control character, not "." or "..".
    const isSafeName = (name) => name !== "" && name !== "." && name !== ".." && !/[\u0000-\u001f\u007f/]/.test(name);

    function savePreset(name) {
        if (!isSafeName(name) || isFactory(name))
            return false;
        if (!lib.user.includes(name))
            lib.user.push(name);
        lib.current = name;
        return true;
    }

    function neighbour(step) {
        const list = presetList();
        if (list.length === 0)
            return lib.current;
        const i = list.indexOf(lib.current);
        if (i < 0)
            return list[0];
        return list[(i + step + list.length) % list.length];
    }

    const dialogResult = (success, name) => ({ success, name: success ? name : "" });

    const functions = {
        setTooltipsEnabled: (args) => {
            if (args.length === 0) return false;
            host.tooltipsEnabled = !!args[0];
            return true;
        },
        setWaveformsShown: (args) => {
            if (args.length === 0) return false;
            host.waveformsShown = !!args[0];
            return true;
        },
        savePreset: (args) => (args.length === 0 ? false : savePreset(String(args[0]))),
        loadPreset: (args) => (args.length === 0 ? false : recordWholeChange(() => loadPreset(String(args[0])))),
        getPresetList: () => presetList(),
        getCurrentPreset: () => lib.current,
        selectNextPreset: () => neighbour(1),
        selectPreviousPreset: () => neighbour(-1),
        deletePreset: (args) => {
            const name = String(args[0]);
            if (args.length === 0 || isFactory(name) || !lib.user.includes(name)) return false;
            lib.user = lib.user.filter((n) => n !== name);
            if (lib.current === name) lib.current = "Default";
            return true;
        },
        isFactoryPreset: (args) => (args.length === 0 ? false : isFactory(String(args[0]))),
        getPluginVersion: () => config.version,
        beginEditGroup: () => { closeGroup(); history.group = new Map(); return true; },
        endEditGroup: () => { closeGroup(); return true; },
        undoEdit: () => applyStep("undoEdit"),
        redoEdit: () => applyStep("redoEdit"),
        // The editor resizes its window; the test sets the page's view size itself, as a host would.
        setEditorScale: (args) => (typeof args[0] === "number" ? Math.min(2, Math.max(1, args[0])) : false),
    };

    // The dialog functions answer when the test closes the dialog; a new dialog drops the old one.
    function openDialog(kind, complete) {
        host.pendingDialog = { kind, complete };
    }

    // A cancelled dialog answers without a name; a save that the library refuses answers with the
    // refused name, so that the page can say which name it could not take.
    host.finishDialog = (file, { valid = true } = {}) => {
        const dialog = host.pendingDialog;
        if (!dialog) throw new Error("no dialog is open");
        host.pendingDialog = null;
        if (file === null)
            return dialog.complete(dialogResult(false, ""));
        const name = baseName(file);
        if (dialog.kind === "save") {
            const saved = savePreset(name);
            dialog.complete({ success: saved, name });
        } else {
            recordWholeChange(() => {
                if (valid) lib.current = name;
                return valid;
            });
            dialog.complete(dialogResult(valid, name));
        }
        announceName();
        announceHistory();
    };

    // The editor tells the page the current preset name ("presetChanged") once after the page has
    // loaded, and from then on whenever it differs from what the page was last told, whatever
    // changed it. While calls are held, the first announcement waits for their release.
    let announcedName = null;
    let readyAnnouncementHeld = false;
    function announceName({ always = false } = {}) {
        if (!always && (announcedName === null || lib.current === announcedName))
            return;
        announcedName = lib.current;
        toPage("presetChanged", { name: lib.current });
    }
    window.addEventListener("load", () => {
        if (host.holdCalls)
            readyAnnouncementHeld = true;
        else
            announceName({ always: true });
        announceHistory({ always: true });
    });

    function invoke({ name, params: args, resultId }) {
        host.calls.push({ name, args });
        const complete = (result) => toPage("__juce__complete", { promiseId: resultId, result });
        if (name === "savePresetWithDialog") return openDialog("save", complete);
        if (name === "loadPresetFromFile") return openDialog("load", complete);
        if (!functions[name]) throw new Error("unknown native function " + name);
        complete(functions[name](args));
        announceName();
        announceHistory();
    }

    function handleInvoke(payload) {
        if (host.holdCalls)
            host.heldCalls.push(payload);
        else
            invoke(payload);
    }

    function receive(message) {
        const { eventId, payload } = JSON.parse(message);
        if (eventId === "__juce__invoke")
            return handleInvoke(payload);
        const match = /^__juce__(slider|toggle|comboBox)(.*)$/.exec(eventId);
        const p = match && params.get(match[2]);
        if (!p || relayEventId(p) !== eventId)
            throw new Error("event for an unknown relay: " + eventId);
        handleRelayEvent(p, payload);
        announceHistory();
    }

    // ---- test controls
    host.setParam = (id, plain) => {
        const p = params.get(id);
        if (!p) throw new Error("unknown parameter " + id);
        setNormalised(p, range.toNormalised(p, plain), "host");
    };
    host.getParam = (id) => {
        const p = params.get(id);
        if (!p) throw new Error("unknown parameter " + id);
        return p.plain;
    };
    host.lastSentNormalised = (id) => {
        const sent = host.sent.filter((e) => e.id === id).pop();
        return sent ? range.toNormalised(params.get(id), sent.value) : null;
    };
    host.getNormalised = (id) => range.toNormalised(params.get(id), params.get(id).plain);
    // Without a name: answers every held call and stops holding. With one: answers the held
    // calls of that name only; later calls are still held.
    host.releaseCalls = (name) => {
        if (name !== undefined) {
            const chosen = host.heldCalls.filter((c) => c.name === name);
            host.heldCalls = host.heldCalls.filter((c) => c.name !== name);
            return chosen.forEach(invoke);
        }
        host.holdCalls = false;
        host.heldCalls.splice(0).forEach(invoke);
        // The held first announcement is due only if the page has not been told a name meanwhile.
        if (readyAnnouncementHeld && announcedName === null)
            announceName({ always: true });
        readyAnnouncementHeld = false;
    };
    // A change of the current preset on the native side: a host program change or a restored
    // state sets the values it carries and the name; the editor then announces the name.
    host.changePreset = (name, values = lib.presets[name]) => {
        applyPreset(values);
        lib.current = name;
        announceName({ always: true });
    };
    host.emitEvent = (eventId, payload) => toPage(eventId, payload);
    host.callsNamed = (name) => host.calls.filter((c) => c.name === name);
    host.presetList = presetList;
    host.whenIdle = () => new Promise((resolve) => {
        let quiet = 0;
        const check = () => {
            quiet = pending === 0 ? quiet + 1 : 0;
            if (quiet >= 3) resolve();
            else setTimeout(check, 5);
        };
        check();
    });

    // ---- the objects that JUCE's web view puts into the page
    class ListenerList {
        constructor() { this.listeners = new Map(); this.listenerId = 0; }
        addListener(fn) { const id = this.listenerId++; this.listeners.set(id, fn); return id; }
        removeListener(id) { this.listeners.delete(id); }
        callListeners(payload) { for (const [, fn] of this.listeners) fn(payload); }
    }

    class Backend {
        constructor() { this.listeners = new Map(); }
        addEventListener(eventId, fn) {
            if (!this.listeners.has(eventId)) this.listeners.set(eventId, new ListenerList());
            return [eventId, this.listeners.get(eventId).addListener(fn)];
        }
        removeEventListener([eventId, id]) {
            if (this.listeners.has(eventId)) this.listeners.get(eventId).removeListener(id);
        }
        emitEvent(eventId, object) {
            window.__JUCE__.postMessage(JSON.stringify({ eventId, payload: object }));
        }
        emitByBackend(eventId, object) {
            if (this.listeners.has(eventId)) this.listeners.get(eventId).callListeners(JSON.parse(object));
        }
    }

    const kinds = (k) => config.params.filter((p) => k.includes(p.kind)).map((p) => p.id);
    window.__JUCE__ = {
        postMessage: (message) => later(() => receive(message)),
        initialisationData: {
            __juce__platform: ["linux"],
            __juce__functions: [...config.functions],
            __juce__registeredGlobalEventIds: [],
            __juce__sliders: kinds(["float", "int"]),
            __juce__toggles: kinds(["bool"]),
            __juce__comboBoxes: kinds(["choice"]),
        },
        backend: new Backend(),
    };
    window.__kavolineHost = host;
}

// ---------------------------------------------------------------------------
// Server and browser

export async function startServer() {
    const requests = [];
    const server = http.createServer((req, res) => {
        const url = new URL(req.url, "http://127.0.0.1");
        requests.push(url.pathname);
        const route = ROUTES[url.pathname];
        if (!route) {
            res.writeHead(404, { "Content-Type": "text/plain" });
            res.end("not found");
            return;
        }
        fs.readFile(route[0], (err, data) => {
            if (err) {
                res.writeHead(500);
                res.end(String(err));
                return;
            }
            // Every test loads the page afresh; the browser may keep the files for its run (its
            // profile is new each run), so a page costs its start-up, not another fetch and compile.
            // The page's requests are still seen by the tests, cached or not.
            res.writeHead(200, { "Content-Type": route[1], "Cache-Control": "max-age=600" });
            res.end(data);
        });
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address();
    return { url: `http://127.0.0.1:${port}/`, requests, close: () => new Promise((r) => server.close(r)) };
}

const CHROMIUM_ARGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

// Opening a page costs a new renderer process, several times what the page's own start-up costs;
// pages are therefore kept and navigated afresh for the next test. A new document keeps nothing of
// the last one's scripts or state. At most `pageLimit` pages are open at once: tests that start
// together wait for a free one.
const PAGE_LIMIT = Number(process.env.KAVOLINE_WEB_PAGES) || 3;

// One browser per test file; every test loads the page afresh in a page of its own.
export async function startBrowser({ pageLimit = PAGE_LIMIT } = {}) {
    for (const file of Object.values(ROUTES).map((r) => r[0]))
        assert.ok(fs.existsSync(file), `missing ${file}`);

    const home = fs.mkdtempSync(path.join(os.tmpdir(), "kavoline-web-home-"));
    const userDataDir = path.join(home, "profile");
    const server = await startServer();
    const context = await chromium.launchPersistentContext(userDataDir, {
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        headless: true,
        args: CHROMIUM_ARGS,
        env: { ...process.env, HOME: home },
        viewport: VIEW,
        deviceScaleFactor: 1,
    });

    const idle = context.pages();
    const waiting = [];
    let open = idle.length;

    async function takePage() {
        if (idle.length > 0)
            return idle.pop();
        if (open < pageLimit) {
            open++;
            return context.newPage();
        }
        return new Promise((resolve) => waiting.push(resolve));
    }

    // A page whose test failed may hold a pressed key or button: it is closed, not reused.
    async function returnPage(page, reusable) {
        if (!reusable) {
            await page.close();
            open--;
            if (waiting.length > 0) {
                open++;
                waiting.shift()(await context.newPage());
            }
            return;
        }
        if (waiting.length > 0)
            waiting.shift()(page);
        else
            idle.push(page);
    }

    return {
        server,
        async openPage(options = {}) {
            return openPage(await takePage(), server, returnPage, options);
        },
        async close() {
            await context.close();
            await server.close();
            fs.rmSync(home, { recursive: true, force: true });
        },
    };
}

async function openPage(page, server, returnPage, { native = true, holdCalls = false, userNames = [], factoryNames = FACTORY_NAMES,
    currentPreset = "Default", brokenPresets = [], allowConsoleErrors = false } = {}) {
    const problems = [];
    const consoleLines = [];
    const requests = [];
    const onPageError = (error) => problems.push("page error: " + error.message);
    const onConsole = (message) => {
        // The browser asks for a site icon that the editor does not serve either; that line is
        // the browser's, not the page's.
        if (new URL(message.location().url || "about:blank").pathname === "/favicon.ico")
            return;
        consoleLines.push({ type: message.type(), text: message.text() });
        if (message.type() === "error")
            problems.push("console error: " + message.text());
    };
    const onRequest = (request) => {
        const url = new URL(request.url());
        if (url.origin === new URL(server.url).origin)
            requests.push(url.pathname);
    };
    page.on("pageerror", onPageError);
    page.on("console", onConsole);
    page.on("request", onRequest);

    let nativeScript = null;
    let ready = false;
    const release = async () => {
        // One round trip delivers the events that the page sent before it.
        await page.evaluate(() => 0).catch(() => {});
        page.off("pageerror", onPageError);
        page.off("console", onConsole);
        page.off("request", onRequest);
        if (nativeScript)
            await nativeScript.dispose();
        await returnPage(page, ready);
    };

    try {
        if (native) {
            const config = {
                params: parameterSet(), functions: NATIVE_FUNCTIONS, version: pageData.version, factoryNames, userNames, currentPreset,
                presets: factoryPresetValues(), brokenPresets, holdCalls,
            };
            nativeScript = await page.addInitScript({ content: `(${nativeDouble.toString()})(${JSON.stringify(config)});` });
        }
        await page.goto(server.url);
        await page.waitForFunction(() => document.querySelectorAll(".step-cell").length === 128);
        if (native)
            await settle(page);
    } catch (error) {
        await release();
        throw error;
    }

    const kavoline = {
        page,
        consoleLines,
        requests,
        settle: () => settle(page),
        host: (fn, arg) => page.evaluate(fn, arg),
        param: (id) => page.evaluate((i) => window.__kavolineHost.getParam(i), id),
        setParam: async (id, value) => {
            await page.evaluate(([i, v]) => window.__kavolineHost.setParam(i, v), [id, value]);
            await settle(page);
        },
        setParams: async (values) => {
            await page.evaluate((vals) => {
                for (const [i, v] of Object.entries(vals)) window.__kavolineHost.setParam(i, v);
            }, values);
            await settle(page);
        },
        calls: (name) => page.evaluate((n) => window.__kavolineHost.callsNamed(n), name),
        // Ends the test: fails on any uncaught page error or console error. The page goes back
        // for the next test only after a test that passed.
        async close({ passed = true } = {}) {
            ready = passed;
            if (passed)
                await page.mouse.move(0, 0).catch(() => { ready = false; });
            await release();
            if (!allowConsoleErrors)
                assert.deepEqual(problems, [], "the page reported errors");
        },
    };
    return kavoline;
}

// Waits until every message between the page and the native side has been delivered.
async function settle(page) {
    await page.evaluate(() => window.__kavolineHost.whenIdle());
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
}

// Opens a page for one test and checks for page errors at the end, also when the test fails.
export function pageTest(getBrowser) {
    return async (options, body) => {
        const k = await getBrowser().openPage(options);
        let passed = false;
        try {
            await body(k);
            passed = true;
        } finally {
            await k.close({ passed });
        }
    };
}

// ---------------------------------------------------------------------------
// Page look-ups shared by the tests

export const cellSelector = (b, s) => `.step-cell[data-band="${b}"][data-step="${s}"]`;

export async function cellBox(page, b, s) {
    const box = await page.locator(cellSelector(b, s)).boundingBox();
    assert.ok(box, `cell ${b}/${s} has no box (hidden?)`);
    return box;
}

export async function rowCells(page, b) {
    return page.evaluate((band) => Array.from(document.querySelectorAll(`.step-cell[data-band="${band}"]`)).map((c) => ({
        shown: c.style.display !== "none",
        active: c.classList.contains("active"),
        vel: c.style.getPropertyValue("--vel"),
        euclideanMode: c.classList.contains("euclidean-mode"),
        euclideanActive: c.classList.contains("euclidean-active"),
        playing: c.classList.contains("playing"),
    })), b);
}

// 'x' for a Euclidean pulse shown in the row and '.' otherwise, over the shown cells.
export async function euclideanRow(page, b) {
    const cells = await rowCells(page, b);
    return cells.filter((c) => c.shown).map((c) => (c.euclideanActive ? "x" : ".")).join("");
}
