// The preset bar in the header: arrows, the list, the file dialogs and the preset manager's
// own operations.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, pageTest, FACTORY_NAMES } from "./harness.mjs";

// Tests run concurrently, each in a page of its own; the browser bounds how many pages are open.
describe("preset bar", { concurrency: true }, () => {
    let browser;
    before(async () => { browser = await startBrowser(); });
    after(async () => { await browser.close(); });
    const withPage = pageTest(() => browser);

    const byName = (a, b) => a.toLowerCase().localeCompare(b.toLowerCase());
    const SORTED = [...FACTORY_NAMES].sort(byName);

    const shownName = (k) => k.page.textContent("#presetName");
    const listShown = (k) => k.page.$eval("#presetDropdown", (el) => el.classList.contains("show"));
    const listEntries = (k) => k.page.$$eval("#presetDropdown .preset-dropdown-item", (items) => items.map((i) => ({
        text: i.textContent, active: i.classList.contains("active"), opacity: i.style.opacity,
    })));
    const loadCalls = async (k) => (await k.calls("loadPreset")).map((c) => c.args[0]);

    async function click(k, selector) {
        await k.page.click(selector);
        await k.settle();
    }

    describe("start-up", () => {
        it("shows Init until the native side answers, then its current name", () => withPage({ holdCalls: true }, async (k) => {
            assert.equal(await shownName(k), "Init");
            await k.host(() => window.__kavolineHost.releaseCalls());
            await k.settle();
            assert.equal(await shownName(k), "Default");
            assert.equal(await k.page.textContent("#version-label"), "v1.16.2");
        }));

        it("without a native side the page still starts and the version stays empty", () => withPage({ native: false }, async (k) => {
            assert.equal(await k.page.textContent("#version-label"), "");
            assert.equal(await shownName(k), "Init");
            assert.equal(await k.page.locator(".band-row").count(), 4);
        }));
    });

    describe("arrows", () => {
        const cases = [
            { current: "Init", button: "#nextPreset", expected: "Phase Cascade" },
            { current: "Init", button: "#prevPreset", expected: "Hi-Hat Chop" },
            { current: "Triplet Bounce", button: "#nextPreset", expected: "Ambient Shimmer" },
            { current: "Ambient Shimmer", button: "#prevPreset", expected: "Triplet Bounce" },
            { current: "Default", button: "#nextPreset", expected: "Ambient Shimmer" },
            { current: "Default", button: "#prevPreset", expected: "Ambient Shimmer" },
        ];
        for (const { current, button, expected } of cases) {
            it(`${button} from ${current} loads ${expected}`, () => withPage({ currentPreset: current }, async (k) => {
                assert.equal(await shownName(k), current);
                await click(k, button);
                assert.deepEqual(await loadCalls(k), [expected]);
                assert.equal(await shownName(k), expected);
            }));
        }

        it("with no presets the arrows change nothing", () => withPage({ factoryNames: [] }, async (k) => {
            await click(k, "#nextPreset");
            assert.equal(await shownName(k), "Default");
        }));

        it("a load that fails keeps the shown name", () => withPage({ currentPreset: "Init", brokenPresets: ["Phase Cascade"] }, async (k) => {
            await click(k, "#nextPreset");
            assert.deepEqual(await loadCalls(k), ["Phase Cascade"]);
            assert.equal(await shownName(k), "Init");
        }));
    });

    describe("preset list", () => {
        it("lists the presets in the native order with the current one marked", () => withPage({ currentPreset: "Init" }, async (k) => {
            await click(k, "#presetName");
            assert.equal(await listShown(k), true);
            const entries = await listEntries(k);
            assert.deepEqual(entries.map((e) => e.text), SORTED);
            assert.deepEqual(entries.filter((e) => e.active).map((e) => e.text), ["Init"]);
        }));

        it("clicking an entry loads it, closes the list and shows the name", () => withPage({}, async (k) => {
            await click(k, "#presetName");
            await click(k, "#presetDropdown >> text=Dubstep Pulse");
            assert.equal(await listShown(k), false);
            assert.deepEqual(await loadCalls(k), ["Dubstep Pulse"]);
            assert.equal(await shownName(k), "Dubstep Pulse");
            // The preset's values reach the page through the relays.
            assert.equal(await k.page.textContent("#mode-0"), "Euclidean");
            assert.equal(await k.page.textContent("#steps-value"), "8");
        }));

        const closers = [
            { selector: ".grid-area", why: "the grid" },
            { selector: "#nextPreset", why: "an arrow", loads: ["Ambient Shimmer"] },
            { selector: ".footer", why: "the footer" },
            { selector: "#presetName", why: "the name box again" },
        ];
        for (const { selector, why, loads = [] } of closers) {
            it(`a click on ${why} closes the list without loading from it`, () => withPage({}, async (k) => {
                await click(k, "#presetName");
                assert.equal(await listShown(k), true);
                await k.page.click(selector, { position: { x: 5, y: 5 } });
                await k.settle();
                assert.equal(await listShown(k), false);
                assert.deepEqual(await loadCalls(k), loads);
            }));
        }

        it("an empty list shows one dimmed No presets entry that loads nothing", () => withPage({ factoryNames: [] }, async (k) => {
            await click(k, "#presetName");
            assert.deepEqual(await listEntries(k), [{ text: "No presets", active: false, opacity: "0.5" }]);
            await click(k, "#presetDropdown .preset-dropdown-item");
            assert.equal(await listShown(k), false);
            assert.deepEqual(await loadCalls(k), []);
        }));

        it("a failed load from the list keeps the shown name", () => withPage({ currentPreset: "Init", brokenPresets: ["Bass Foundation"] }, async (k) => {
            await click(k, "#presetName");
            await click(k, "#presetDropdown >> text=Bass Foundation");
            assert.equal(await shownName(k), "Init");
            assert.equal(await listShown(k), false);
        }));

        it("names are shown as text, never as markup", () => withPage({ userNames: ['<img src=x onerror="window.__pwned=1">', "a&b"] }, async (k) => {
            await click(k, "#presetName");
            const texts = (await listEntries(k)).map((e) => e.text);
            assert.ok(texts.includes('<img src=x onerror="window.__pwned=1">'));
            assert.ok(texts.includes("a&b"));
            assert.equal(await k.page.locator("#presetDropdown img").count(), 0);
            await click(k, '#presetDropdown >> text=<img src=x onerror="window.__pwned=1">');
            assert.equal(await shownName(k), '<img src=x onerror="window.__pwned=1">');
            assert.equal(await k.page.evaluate(() => window.__pwned), undefined);
        }));
    });

    describe("file dialogs", () => {
        const finish = (k, file, options) => k.host(([f, o]) => window.__kavolineHost.finishDialog(f, o), [file, options]);

        it("saving as Bass shows Bass and adds it to the list at its sorted place", () => withPage({ currentPreset: "Init" }, async (k) => {
            await click(k, "#savePreset");
            await finish(k, "/home/someone/Desktop/Bass.json");
            await k.settle();
            assert.equal(await shownName(k), "Bass");
            await click(k, "#presetName");
            const entries = await listEntries(k);
            assert.deepEqual(entries.map((e) => e.text), [...SORTED, "Bass"].sort(byName));
            assert.deepEqual(entries.filter((e) => e.active).map((e) => e.text), ["Bass"]);
        }));

        const unchanged = [
            { button: "#savePreset", file: null, why: "cancelling the save dialog" },
            { button: "#savePreset", file: "/x/Init.json", why: "saving under a factory name" },
            { button: "#loadPreset", file: null, why: "cancelling the open dialog" },
            { button: "#loadPreset", file: "/x/broken.json", options: { valid: false }, why: "opening a file that is not a preset" },
        ];
        for (const { button, file, options, why } of unchanged) {
            it(`${why} changes neither the name nor the list`, () => withPage({ currentPreset: "Init" }, async (k) => {
                await click(k, button);
                await finish(k, file, options);
                await k.settle();
                assert.equal(await shownName(k), "Init");
                assert.equal((await k.calls("getPresetList")).length, 1, "the list is not fetched again");
                await click(k, "#presetName");
                assert.deepEqual((await listEntries(k)).map((e) => e.text), SORTED);
            }));
        }

        it("opening a file from elsewhere shows its base name, which is not in the list", () => withPage({}, async (k) => {
            await click(k, "#loadPreset");
            await finish(k, "/tmp/elsewhere/My Groove.json");
            await k.settle();
            assert.equal(await shownName(k), "My Groove");
            await click(k, "#presetName");
            const entries = await listEntries(k);
            assert.ok(!entries.some((e) => e.text === "My Groove"));
            assert.ok(!entries.some((e) => e.active));
        }));

        it("a second dialog replaces the first; the first never answers and nothing is blocked", () => withPage({}, async (k) => {
            await click(k, "#savePreset");
            await click(k, "#loadPreset");
            await finish(k, "/tmp/Other.json");
            await k.settle();
            assert.equal(await shownName(k), "Other");
            await click(k, "#nextPreset");
            assert.equal(await shownName(k), "Ambient Shimmer");
        }));
    });

    describe("preset name from the native side", () => {
        // Host program changes and restored states change the name on the native side only; the
        // editor announces it with the backend event "presetChanged".
        const changes = [
            { name: "Dubstep Pulse", why: "a host program change", active: ["Dubstep Pulse"] },
            { name: "Song Preset", values: { mix: 0.5 }, why: "a restored state with a name not in the list", active: [] },
            { name: '<img src=x onerror="window.__pwned=1">', values: {}, why: "a name that looks like markup", active: [] },
        ];
        for (const { name, values, why, active } of changes) {
            it(`shows the name after ${why}`, () => withPage({ currentPreset: "Init" }, async (k) => {
                await k.host(([n, v]) => window.__kavolineHost.changePreset(n, v), [name, values]);
                await k.settle();
                assert.equal(await shownName(k), name);
                await click(k, "#presetName");
                assert.deepEqual((await listEntries(k)).filter((e) => e.active).map((e) => e.text), active);
                assert.equal(await k.page.evaluate(() => window.__pwned), undefined);
            }));
        }

        it("the arrows and the list go on from the announced name", () => withPage({ currentPreset: "Init" }, async (k) => {
            await k.host(() => window.__kavolineHost.changePreset("Triplet Bounce"));
            await k.settle();
            await click(k, "#nextPreset");
            assert.equal(await shownName(k), "Ambient Shimmer");
            await k.host(() => window.__kavolineHost.changePreset("Init"));
            await k.settle();
            assert.equal(await shownName(k), "Init");
        }));

        it("a name announced while the start-up refresh waits is not undone by its older answer", () => withPage({ holdCalls: true }, async (k) => {
            await k.host(() => window.__kavolineHost.releaseCalls("getCurrentPreset"));
            await k.settle();
            assert.equal(await shownName(k), "Init", "the refresh still waits for the list");
            await k.host(() => window.__kavolineHost.changePreset("Hi-Hat Chop"));
            await k.settle();
            assert.equal(await shownName(k), "Hi-Hat Chop");
            await k.host(() => window.__kavolineHost.releaseCalls());
            await k.settle();
            assert.equal(await shownName(k), "Hi-Hat Chop");
        }));

        it("an announced name shows also while the native calls have not answered", () => withPage({ holdCalls: true }, async (k) => {
            await k.host(() => window.__kavolineHost.changePreset("Bass Foundation"));
            await k.settle();
            assert.equal(await shownName(k), "Bass Foundation");
            assert.equal((await k.calls("getCurrentPreset")).length, 0, "nothing was answered yet");
        }));
    });

    describe("refused preset names", () => {
        const notice = (k) => k.page.$eval("#presetNotice", (el) => ({
            text: el.textContent, shown: el.classList.contains("show") && getComputedStyle(el).display !== "none",
            role: el.getAttribute("role"), children: el.children.length,
        }));
        const noticeShown = (k) => k.page.evaluate(() => {
            const el = document.getElementById("presetNotice");
            return !!el && el.classList.contains("show");
        });
        const finish = (k, file) => k.host((f) => window.__kavolineHost.finishDialog(f), file);

        async function refuseSave(k, file) {
            await click(k, "#savePreset");
            await finish(k, file);
            await k.settle();
        }

        const markup = '<img src=x onerror="window.__pwned=1">';
        const refusals = [
            { file: "/x/Init.json", name: "Init", why: "a factory name" },
            { file: "/x/...json", name: "..", why: "a name that is no file name" },
            { file: `/x/${markup}.json`, name: markup, why: "a factory name that looks like markup" },
        ];
        for (const { file, name, why } of refusals) {
            it(`saving under ${why} tells the user, as text`, () => withPage({ currentPreset: "Init", factoryNames: [...FACTORY_NAMES, markup] }, async (k) => {
                const dialogs = [];
                k.page.on("dialog", (d) => dialogs.push(d.message()));
                await refuseSave(k, file);
                assert.deepEqual(await notice(k), { text: `Could not save "${name}": choose another name.`, shown: true, role: "status", children: 0 });
                assert.equal(await shownName(k), "Init");
                assert.deepEqual(dialogs, [], "no browser dialog");
                assert.equal(await k.page.evaluate(() => window.__pwned), undefined);
            }));
        }

        it("cancelling the save dialog shows nothing", () => withPage({}, async (k) => {
            await click(k, "#savePreset");
            await finish(k, null);
            await k.settle();
            assert.equal(await noticeShown(k), false);
        }));

        it("the notice lies over the grid in the page's colours", () => withPage({}, async (k) => {
            await refuseSave(k, "/x/Init.json");
            const look = await k.page.evaluate(() => {
                const el = document.getElementById("presetNotice");
                const box = el.getBoundingClientRect();
                const grid = document.querySelector(".grid-area").getBoundingClientRect();
                const hit = document.elementFromPoint(box.left + box.width / 2, box.bottom - 3);
                const s = getComputedStyle(el);
                return { overGrid: box.bottom > grid.top, inNotice: !!hit && !!hit.closest("#presetNotice"),
                    background: s.backgroundColor, colour: s.color, font: s.fontFamily };
            });
            assert.deepEqual(look, { overGrid: true, inNotice: true, background: "rgba(60, 47, 47, 0.95)",
                colour: "rgb(245, 230, 211)", font: look.font });
            assert.match(look.font, /Georgia/);
        }));

        const dismissals = [
            { why: "a click anywhere", act: (k) => k.page.mouse.click(400, 300) },
            { why: "a key press", act: (k) => k.page.keyboard.press("Escape") },
        ];
        for (const { why, act } of dismissals) {
            it(`the notice goes away with ${why}`, () => withPage({}, async (k) => {
                await refuseSave(k, "/x/Init.json");
                assert.equal(await noticeShown(k), true);
                await act(k);
                assert.equal(await noticeShown(k), false);
            }));
        }

        it("the notice goes away by itself after a few seconds", () => withPage({}, async (k) => {
            await refuseSave(k, "/x/Init.json");
            const shownAt = Date.now();
            await k.page.waitForFunction(() => !document.getElementById("presetNotice").classList.contains("show"), null, { timeout: 10000 });
            assert.ok(Date.now() - shownAt >= 3000, "it stays long enough to be read");
        }));
    });

    describe("preset manager", () => {
        // A manager of its own, driven from the page with JUCE's getNativeFunction. The body gets
        // the manager, the argument and the list of names that it reported as refused.
        const withManager = (k, body, arg) => k.page.evaluate(async ([source, a]) => {
            const { getNativeFunction } = await import("/js/juce/index.js");
            const refused = [];
            const manager = new window.BrelamonPresetManager({ getNativeFunction, onSaveRefused: (name) => refused.push(name) });
            await manager.initialize();
            return (0, eval)(`(${source})`)(manager, a, refused);
        }, [body.toString(), arg]);

        it("deleting a factory preset is refused without asking the native side to delete", () => withPage({}, async (k) => {
            const result = await withManager(k, (m) => m.deletePreset("Init"));
            assert.equal(result, false);
            assert.deepEqual(await k.calls("deletePreset"), []);
            assert.ok(k.consoleLines.some((l) => l.type === "warning" && l.text === "[PresetManager] Cannot delete factory presets"));
        }));

        it("deleting the current user preset refreshes to Default", () => withPage({ userNames: ["Mine"], currentPreset: "Mine" }, async (k) => {
            const result = await withManager(k, async (m) => [await m.deletePreset("Mine"), m.getCurrentPreset(), m.getPresetList().includes("Mine")]);
            assert.deepEqual(result, [true, "Default", false]);
        }));

        // A name that the library refuses is reported; an empty one never reaches the library.
        const saves = [
            { name: "  Padded  ", result: true, current: "Padded", refused: [] },
            { name: " Intro: A ", result: true, current: "Intro: A", refused: [] },
            { name: "   ", result: false, current: "Default", refused: [] },
            { name: "Init", result: false, current: "Default", refused: ["Init"] },
            { name: "a/b", result: false, current: "Default", refused: ["a/b"] },
            { name: "..", result: false, current: "Default", refused: [".."] },
        ];
        for (const { name, result, current, refused } of saves) {
            it(`savePreset(${JSON.stringify(name)})`, () => withPage({}, async (k) => {
                const got = await withManager(k, async (m, n, r) => [await m.savePreset(n), m.getCurrentPreset(), r], name);
                assert.deepEqual(got, [result, current, refused]);
            }));
        }

        it("follows the name that the editor announces", () => withPage({ currentPreset: "Init" }, async (k) => {
            const got = await withManager(k, async (m) => {
                const before = m.getCurrentPreset();
                window.__kavolineHost.changePreset("Dubstep Pulse");
                await window.__kavolineHost.whenIdle();
                return [before, m.getCurrentPreset()];
            });
            assert.deepEqual(got, ["Init", "Dubstep Pulse"]);
        }));

        it("createPresetBar builds a working bar of its own", () => withPage({ currentPreset: "Init" }, async (k) => {
            await k.page.evaluate(async () => {
                const { getNativeFunction } = await import("/js/juce/index.js");
                const holder = document.createElement("div");
                holder.id = "other-bar";
                document.body.appendChild(holder);
                window.otherBar = window.createPresetBar("other-bar", { getNativeFunction });
            });
            await k.settle();
            const bar = await k.page.$$eval("#other-bar .preset-bar > *", (els) => els.map((e) => [e.className, e.title, e.textContent]));
            assert.deepEqual(bar, [
                ["preset-prev", "Previous preset", "<"], ["preset-name", "", "Init"], ["preset-next", "Next preset", ">"],
                ["preset-load", "Load preset from file", "Load"], ["preset-save", "Save preset", "Save"],
            ]);
            await k.page.click("#other-bar .preset-next");
            await k.settle();
            assert.equal(await k.page.textContent("#other-bar .preset-name"), "Phase Cascade");
        }));
    });
});
