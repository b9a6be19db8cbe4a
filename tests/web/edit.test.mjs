// Editing comfort: undo and redo of every kind of edit the page makes, one step per gesture, and
// copy and paste of a band's pattern.
// The history itself is the plug-in's (its C++ tests cover it); the stand-in keeps one the same
// way, so these tests show that the page brackets each gesture and follows what undo sets.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, pageTest, cellBox, euclideanRow, rowCells } from "./harness.mjs";

// Tests run concurrently, each in a page of its own; the browser bounds how many pages are open.
describe("editing", { concurrency: true }, () => {
    let browser;
    before(async () => { browser = await startBrowser(); });
    after(async () => { await browser.close(); });
    const withPage = pageTest(() => browser);

    const steps = (b) => Array.from({ length: 32 }, (_, s) => `step_b${b}_s${s}`);
    const values = (k, ids) => k.page.evaluate((list) => list.map((id) => window.__kavolineHost.getParam(id)), ids);
    const numUndoSteps = (k) => k.host(() => window.__kavolineHost.history.undo.length);
    const buttons = (k) => k.page.evaluate(() => ({
        undo: !document.getElementById("undoEdit").disabled,
        redo: !document.getElementById("redoEdit").disabled,
    }));

    async function press(k, keys) {
        await k.page.keyboard.press(keys);
        await k.settle();
    }

    // Presses on a cell's centre, moves up by `up` pixels in several moves and releases.
    async function strokeCell(k, b, s, { up = 0, shift = false } = {}) {
        const box = await cellBox(k.page, b, s);
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await k.page.mouse.move(x, y);
        if (shift) await k.page.keyboard.down("Shift");
        await k.page.mouse.down();
        for (let moved = 10; moved <= up; moved += 10)
            await k.page.mouse.move(x, y - moved);
        await k.page.mouse.up();
        if (shift) await k.page.keyboard.up("Shift");
        await k.settle();
    }

    // Drags a range input's thumb with the mouse from `from` to `to` (fractions of its width).
    async function dragRange(k, selector, from, to) {
        const box = await k.page.locator(selector).boundingBox();
        const at = (f) => box.x + box.width * f;
        const y = box.y + box.height / 2;
        await k.page.mouse.move(at(from), y);
        await k.page.mouse.down();
        for (let i = 1; i <= 5; i++)
            await k.page.mouse.move(at(from + (to - from) * i / 5), y);
        await k.page.mouse.up();
        await k.settle();
    }

    // A drag as a range input reports it: input events along the way, one change at the end.
    async function slideRange(k, selector, positions) {
        await k.page.$eval(selector, (el, list) => {
            for (const v of list) {
                el.value = String(v);
                el.dispatchEvent(new Event("input", { bubbles: true }));
            }
            el.dispatchEvent(new Event("change", { bubbles: true }));
        }, positions);
        await k.settle();
    }

    async function click(k, selector) {
        await k.page.click(selector);
        await k.settle();
    }

    const BAND1_LEVELS = Object.fromEntries(steps(1).map((id, s) => [id, s % 3 === 0 ? 0.6 : 0]));

    // Each kind of edit: how to make it, the parameters it changes, and what the host set first
    // (host changes are never recorded).
    const edits = [
        { why: "a click on a step cell", ids: ["step_b0_s2"], act: (k) => strokeCell(k, 0, 2) },
        { why: "a Shift-click on a step cell", ids: ["step_b0_s5"], act: (k) => strokeCell(k, 0, 5, { shift: true }) },
        { why: "a drag on a step cell", ids: ["step_b2_s3"], act: (k) => strokeCell(k, 2, 3, { up: 60 }) },
        { why: "Clear", ids: steps(1), host: BAND1_LEVELS, act: (k) => click(k, '.band-row[data-band="1"] .clear-btn') },
        { why: "Random", ids: steps(3), act: (k) => click(k, '.band-row[data-band="3"] .random-btn') },
        { why: "a drag of the footer's mix slider", ids: ["mix"], act: (k) => dragRange(k, "#mix", 0.9, 0.3) },
        { why: "a drag of the footer's steps slider", ids: ["steps"], act: (k) => slideRange(k, "#steps", [17, 20, 24, 28]) },
        { why: "the footer's rate", ids: ["rate"], act: async (k) => { await k.page.selectOption("#rate", "7"); await k.settle(); } },
        { why: "a band's rate", ids: ["band2_rate"], act: async (k) => { await k.page.selectOption("#band-rate-2", "3"); await k.settle(); } },
        { why: "a drag of a band's mix", ids: ["band1_depth"], act: (k) => slideRange(k, "#band-mix-1", [90, 70, 40]) },
        { why: "a drag of a crossover", ids: ["crossover_2"], act: (k) => slideRange(k, "#divider-slider-crossover_2", [500, 550, 600]) },
        { why: "the mode switch", ids: ["band0_euc_on"], act: (k) => click(k, "#mode-0") },
        { why: "a mute", ids: ["band2_enable"], act: (k) => click(k, "#mute-2") },
        { why: "a solo", ids: [0, 1, 2, 3].map((b) => `band${b}_enable`), act: (k) => click(k, "#solo-1") },
        {
            why: "a drag of a slider in the band panel", ids: ["band3_euc_pulses"],
            act: async (k) => { await click(k, "#expand-3"); await slideRange(k, "#euc-pulses", [9, 11, 14]); },
        },
        {
            why: "a paste", ids: [...steps(2), "band2_euc_on"], host: { ...BAND1_LEVELS, band2_euc_on: 1 },
            act: async (k) => { await click(k, "#copy-1"); await click(k, "#paste-2"); },
        },
        {
            why: "a preset loaded from the list", ids: ["steps", "band0_euc_on", "step_b2_s0", "crossover_1"],
            act: async (k) => { await click(k, "#presetName"); await click(k, "#presetDropdown >> text=Dubstep Pulse"); },
        },
    ];

    describe("undo and redo", () => {
        for (const { why, ids, host, act } of edits) {
            it(`${why} is one step that Ctrl+Z takes back and Ctrl+Shift+Z and Ctrl+Y make again`, () => withPage({}, async (k) => {
                if (host)
                    await k.setParams(host);
                const before = await values(k, ids);
                await act(k);
                const after = await values(k, ids);
                assert.notDeepEqual(after, before, "the edit changed something");
                assert.equal(await numUndoSteps(k), 1, "one gesture, one step");

                await press(k, "Control+z");
                assert.deepEqual(await values(k, ids), before, "undo");
                await press(k, "Control+Shift+z");
                assert.deepEqual(await values(k, ids), after, "redo with Ctrl+Shift+Z");
                await press(k, "Control+z");
                await press(k, "Control+y");
                assert.deepEqual(await values(k, ids), after, "redo with Ctrl+Y");
            }));
        }

        it("the buttons are enabled only when there is something to undo or redo, and work", () => withPage({}, async (k) => {
            assert.deepEqual(await buttons(k), { undo: false, redo: false });
            await strokeCell(k, 0, 0);
            await strokeCell(k, 0, 1);
            assert.deepEqual(await buttons(k), { undo: true, redo: false });

            await click(k, "#undoEdit");
            assert.deepEqual(await values(k, ["step_b0_s0", "step_b0_s1"]), [1, 0]);
            assert.deepEqual(await buttons(k), { undo: true, redo: true });
            await click(k, "#undoEdit");
            assert.deepEqual(await values(k, ["step_b0_s0", "step_b0_s1"]), [0, 0]);
            assert.deepEqual(await buttons(k), { undo: false, redo: true });

            await click(k, "#redoEdit");
            assert.deepEqual(await values(k, ["step_b0_s0", "step_b0_s1"]), [1, 0]);
            // A new edit drops what was taken back.
            await strokeCell(k, 0, 7);
            assert.deepEqual(await buttons(k), { undo: true, redo: false });
        }));

        it("host changes are not recorded: nothing to undo, and undo leaves them alone", () => withPage({}, async (k) => {
            await k.setParams({ mix: 0.4, step_b0_s3: 0.7, band1_euc_on: 1 });
            await k.host(() => window.__kavolineHost.changePreset("Dubstep Pulse"));
            await k.settle();
            assert.deepEqual(await buttons(k), { undo: false, redo: false });
            await press(k, "Control+z");
            assert.equal(await k.param("mix"), 1, "the preset the host chose stays");
            assert.equal(await numUndoSteps(k), 0);
        }));

        it("undoing a preset load brings its name back, and the cells and controls follow", () => withPage({ currentPreset: "Init" }, async (k) => {
            await k.setParam("step_b0_s4", 0.5);
            await click(k, "#presetName");
            await click(k, "#presetDropdown >> text=Dubstep Pulse");
            assert.deepEqual(await k.page.evaluate(() => [document.getElementById("presetName").textContent,
                document.getElementById("steps-value").textContent, document.getElementById("mode-0").textContent]),
            ["Dubstep Pulse", "8", "Euclidean"]);
            await press(k, "Control+z");
            assert.deepEqual(await k.page.evaluate(() => [document.getElementById("presetName").textContent,
                document.getElementById("steps-value").textContent, document.getElementById("mode-0").textContent]),
            ["Init", "16", "Manual"]);
            assert.equal(await k.page.$eval('.step-cell[data-band="0"][data-step="4"]', (c) => c.style.getPropertyValue("--vel")), "50%");
        }));

        it("the open band panel shows what undo sets", () => withPage({}, async (k) => {
            await click(k, "#expand-2");
            await slideRange(k, "#euc-steps", [10, 12]);
            assert.equal(await k.page.textContent("#euc-steps-value"), "12");
            await press(k, "Control+z");
            assert.equal(await k.param("band2_euc_steps"), 16);
            assert.deepEqual(await k.page.evaluate(() => [document.getElementById("euc-steps").value,
                document.getElementById("euc-steps-value").textContent]), ["16", "16"]);
        }));

        it("undoing a solo forgets it: no band is shown soloed", () => withPage({}, async (k) => {
            await click(k, "#solo-2");
            assert.equal(await k.page.$eval("#solo-2", (b) => b.classList.contains("active")), true);
            await press(k, "Control+z");
            assert.deepEqual(await values(k, [0, 1, 2, 3].map((b) => `band${b}_enable`)), [1, 1, 1, 1]);
            assert.equal(await k.page.$eval("#solo-2", (b) => b.classList.contains("active")), false);
        }));

        it("each gesture is a step of its own, taken back last to first", () => withPage({}, async (k) => {
            await strokeCell(k, 1, 0);
            await slideRange(k, "#swing", [10, 30]);
            await slideRange(k, "#swing", [50]);
            await click(k, "#mute-0");
            assert.equal(await numUndoSteps(k), 4);
            const expected = [
                { swing: 0.5, enable: 1, step: 1 },
                { swing: 0.3, enable: 1, step: 1 },
                { swing: 0, enable: 1, step: 1 },
                { swing: 0, enable: 1, step: 0 },
            ];
            for (const { swing, enable, step } of expected) {
                await press(k, "Control+z");
                const [s, e, st] = await values(k, ["swing", "band0_enable", "step_b1_s0"]);
                assert.ok(Math.abs(s - swing) < 1e-6, `swing ${s} is not ${swing}`);
                assert.equal(e, enable);
                assert.equal(st, step);
            }
        }));
    });

    describe("copy and paste of a band's pattern", () => {
        const euclideanIds = (b) => ["_euc_on", "_euc_steps", "_euc_pulses", "_euc_offset"].map((x) => `band${b}${x}`);
        const pasteButtons = (k) => k.page.$$eval(".paste-btn", (list) => list.map((p) => [p.disabled, p.title]));

        it("paste is offered only once a pattern was copied, naming its band", () => withPage({}, async (k) => {
            assert.deepEqual(await pasteButtons(k), Array(4).fill([true, "Paste pattern"]));
            await k.page.click("#paste-1", { force: true });
            await k.settle();
            assert.equal(await numUndoSteps(k), 0);
            await click(k, "#copy-0");
            assert.deepEqual(await pasteButtons(k), Array(4).fill([false, "Paste SUB pattern"]));
            assert.deepEqual(await k.page.$$eval(".copy-btn", (list) => list.map((c) => c.title)),
                ["Copy SUB pattern", "Copy LOW pattern", "Copy MID pattern", "Copy HIGH pattern"]);
        }));

        it("a manual band's levels paste onto a Euclidean band, which turns manual and keeps its Euclidean settings", () => withPage({}, async (k) => {
            await k.setParams({ ...Object.fromEntries(steps(0).map((id, s) => [id, [0.25, 0, 1, 0.5][s % 4]])),
                band2_euc_on: 1, band2_euc_steps: 12, band2_euc_pulses: 5, ...Object.fromEntries(steps(2).map((id) => [id, 0.75])) });
            const midEuclidean = await values(k, euclideanIds(2).slice(1));
            await click(k, "#copy-0");
            await click(k, "#paste-2");

            assert.deepEqual(await values(k, steps(2)), await values(k, steps(0)));
            assert.equal(await k.param("band2_euc_on"), 0);
            assert.deepEqual(await values(k, euclideanIds(2).slice(1)), midEuclidean);
            const [sub, mid] = [await rowCells(k.page, 0), await rowCells(k.page, 2)];
            assert.deepEqual(mid.map((c) => [c.active, c.vel, c.euclideanMode]), sub.map((c) => [c.active, c.vel, false]));
            assert.equal(await numUndoSteps(k), 1);
        }));

        it("a Euclidean band's pattern pastes with its Euclidean settings and shows the same row", () => withPage({}, async (k) => {
            await k.setParams({ band1_euc_on: 1, band1_euc_steps: 12, band1_euc_pulses: 5, band1_euc_offset: 2, step_b1_s4: 0.5, step_b3_s0: 1 });
            await click(k, "#copy-1");
            await click(k, "#paste-3");

            assert.deepEqual(await values(k, euclideanIds(3)), [1, 12, 5, 2]);
            assert.deepEqual(await values(k, steps(3)), await values(k, steps(1)), "the drawn levels come along");
            assert.equal(await euclideanRow(k.page, 3), await euclideanRow(k.page, 1));
            assert.equal(await k.page.textContent("#mode-3"), "Euclidean");

            await press(k, "Control+z");
            assert.deepEqual(await values(k, euclideanIds(3)), [0, 16, 8, 0]);
            assert.equal(await k.param("step_b3_s0"), 1);
            assert.equal(await k.page.textContent("#mode-3"), "Manual");
        }));

        it("pastes the pattern as it was when copied, onto as many bands as asked", () => withPage({}, async (k) => {
            await k.setParams({ step_b0_s1: 1, step_b0_s2: 0.5 });
            await click(k, "#copy-0");
            await strokeCell(k, 0, 1);
            await k.setParam("step_b0_s3", 0.8);
            await click(k, "#paste-1");
            await click(k, "#paste-3");
            for (const b of [1, 3])
                assert.deepEqual((await values(k, steps(b))).slice(0, 4), [0, 1, 0.5, 0], `band ${b}`);
            assert.equal(await numUndoSteps(k), 3, "the stroke and one step per paste");
        }));

        it("pasting a band onto itself changes nothing and records nothing", () => withPage({}, async (k) => {
            await k.setParams({ step_b2_s6: 0.4 });
            await click(k, "#copy-2");
            await click(k, "#paste-2");
            assert.equal(await k.param("step_b2_s6"), Math.fround(0.4));
            assert.equal(await numUndoSteps(k), 0);
        }));
    });
});
