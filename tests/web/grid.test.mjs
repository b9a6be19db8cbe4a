// The step grid: editing levels with the mouse, lane buttons, step counts, frequency dividers
// and labels, and the playhead.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, pageTest, cellSelector, cellBox, rowCells } from "./harness.mjs";

// Tests run concurrently, each in a page of its own; the browser bounds how many pages are open.
describe("step grid", { concurrency: true }, () => {
    let browser;
    before(async () => { browser = await startBrowser(); });
    after(async () => { await browser.close(); });
    const withPage = pageTest(() => browser);

    const near = (actual, expected, what) =>
        assert.ok(Math.abs(actual - expected) < 1e-4, `${what}: ${actual} is not ${expected}`);

    const SUB = 0;

    // Presses on a cell's centre, moves up by `up` pixels (negative: down) and releases.
    async function pressCell(page, b, s, { up = 0, shiftAtDown = false, shiftAtUp = shiftAtDown } = {}) {
        const box = await cellBox(page, b, s);
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y);
        if (shiftAtDown) await page.keyboard.down("Shift");
        await page.mouse.down();
        if (shiftAtDown && !shiftAtUp) await page.keyboard.up("Shift");
        if (!shiftAtDown && shiftAtUp) await page.keyboard.down("Shift");
        if (up !== 0) await page.mouse.move(x, y - up);
        await page.mouse.up();
        if (shiftAtUp) await page.keyboard.up("Shift");
    }

    async function cellLook(page, b, s) {
        return page.$eval(cellSelector(b, s), (c) => ({
            active: c.classList.contains("active"),
            vel: c.style.getPropertyValue("--vel"),
        }));
    }

    function assertLook(look, level, what) {
        assert.equal(look.active, level > 0.001, `${what}: active class`);
        if (level > 0.001)
            near(parseFloat(look.vel), level * 100, `${what}: --vel`);
        else
            assert.equal(look.vel, "", `${what}: --vel is removed`);
    }

    describe("step editing", () => {
        const clicks = [
            { start: 0, expected: 1, why: "an empty cell turns full" },
            { start: 0.4, expected: 0, why: "a partly set cell turns off" },
            { start: 1, expected: 0, why: "a full cell turns off" },
            { start: 0.01, expected: 0, why: "the lowest level still counts as on" },
        ];
        for (const { start, expected, why } of clicks) {
            it(`click toggles: ${why}`, () => withPage({}, async (k) => {
                await k.setParam("step_b0_s2", start);
                await pressCell(k.page, SUB, 2);
                await k.settle();
                near(await k.param("step_b0_s2"), expected, "level");
                assertLook(await cellLook(k.page, SUB, 2), expected, "cell");
            }));
        }

        it("Shift-click cycles 0, 0.25, 0.5, 0.75, 1 and back to 0", () => withPage({}, async (k) => {
            for (const expected of [0.25, 0.5, 0.75, 1, 0]) {
                await pressCell(k.page, SUB, 5, { shiftAtDown: true });
                await k.settle();
                near(await k.param("step_b0_s5"), expected, "level");
                assertLook(await cellLook(k.page, SUB, 5), expected, `cell at ${expected}`);
            }
        }));

        const cycles = [
            { start: 0.3, expected: 0.75 },
            { start: 0.6, expected: 1 },
            { start: 0.9, expected: 0 },
            { start: 0.99, expected: 0 },
            { start: 0.24, expected: 0.5 },
        ];
        for (const { start, expected } of cycles) {
            it(`Shift-click from ${start} goes to ${expected}`, () => withPage({}, async (k) => {
                await k.setParam("step_b0_s1", start);
                await pressCell(k.page, SUB, 1, { shiftAtDown: true });
                await k.settle();
                near(await k.param("step_b0_s1"), expected, "level");
            }));
        }

        const shiftTimings = [
            { shiftAtDown: true, shiftAtUp: false, expected: 0.25, why: "Shift released before mouse-up still cycles" },
            { shiftAtDown: false, shiftAtUp: true, expected: 1, why: "Shift pressed after mouse-down toggles" },
        ];
        for (const { why, expected, ...keys } of shiftTimings) {
            it(why, () => withPage({}, async (k) => {
                await pressCell(k.page, SUB, 3, keys);
                await k.settle();
                near(await k.param("step_b0_s3"), expected, "level");
            }));
        }

        const drags = [
            { start: 0.5, up: 3, expected: 0, why: "3 pixels is still a click (toggles off)" },
            { start: 0.5, up: -3, expected: 0, why: "3 pixels down is still a click" },
            { start: 0.5, up: 4, expected: 0.54, why: "4 pixels up starts a drag" },
            { start: 0.5, up: -4, expected: 0.46, why: "4 pixels down lowers the level" },
            { start: 0.29, up: 7, expected: 0.36, why: "levels land on hundredths" },
            { start: 0, up: 100, expected: 1, why: "100 pixels span the whole range" },
            { start: 0, up: 160, expected: 1, why: "further up stays at 1" },
            { start: 0.5, up: -90, expected: 0, why: "further down stays at 0" },
        ];
        for (const { start, up, expected, why } of drags) {
            it(`drag: ${why}`, () => withPage({}, async (k) => {
                await k.setParam("step_b0_s8", start);
                await pressCell(k.page, SUB, 8, { up });
                await k.settle();
                near(await k.param("step_b0_s8"), expected, "level");
                assertLook(await cellLook(k.page, SUB, 8), expected, "cell");
                // Slider changes go out as single values, never as gestures.
                assert.deepEqual(await k.host(() => window.__kavolineHost.gestures), []);
            }));
        }

        it("a drag follows the pointer outside the cell and ends on release", () => withPage({}, async (k) => {
            const box = await cellBox(k.page, SUB, 0);
            await k.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await k.page.mouse.down();
            for (const up of [10, 30, 50])
                await k.page.mouse.move(box.x + 200, box.y + box.height / 2 - up);
            await k.page.mouse.up();
            await k.page.mouse.move(box.x + 200, box.y - 100);
            await k.settle();
            near(await k.param("step_b0_s0"), 0.5, "level after the drag");
        }));

        it("right and middle buttons change nothing", () => withPage({}, async (k) => {
            const box = await cellBox(k.page, SUB, 4);
            for (const button of ["right", "middle"])
                await k.page.mouse.click(box.x + 5, box.y + 5, { button });
            await k.settle();
            near(await k.param("step_b0_s4"), 0, "level");
        }));
    });

    describe("lane buttons", () => {
        it("Clear sets all 32 steps of the band to 0, hidden ones too", () => withPage({}, async (k) => {
            const levels = {};
            for (let s = 0; s < 32; s++) levels[`step_b1_s${s}`] = (s % 4) / 4 + 0.1;
            await k.setParams({ ...levels, steps: 8, step_b2_s0: 0.7 });
            await k.page.click('.band-row[data-band="1"] .clear-btn');
            await k.settle();
            for (let s = 0; s < 32; s++)
                near(await k.param(`step_b1_s${s}`), 0, `step ${s}`);
            near(await k.param("step_b2_s0"), 0.7, "the other band keeps its level");
            assert.ok((await rowCells(k.page, 1)).every((c) => !c.active));
        }));

        it("Random fills every step: half the draws give 0.5 + 0.5 x a second draw, the rest 0", () => withPage({}, async (k) => {
            await k.setParam("steps", 4);
            await k.page.evaluate(() => {
                const draws = [0.2, 0.6, 0.7];
                let i = 0;
                Math.random = () => draws[i++ % draws.length];
            });
            await k.page.click('.band-row[data-band="3"] .random-btn');
            await k.settle();
            for (let s = 0; s < 32; s++)
                near(await k.param(`step_b3_s${s}`), s % 2 === 0 ? 0.8 : 0, `step ${s}`);
        }));

        it("Random levels stay between 0.5 and 1 or are 0", () => withPage({}, async (k) => {
            await k.setParams(Object.fromEntries(Array.from({ length: 32 }, (_, s) => [`step_b0_s${s}`, 0.3])));
            await k.page.click('.band-row[data-band="0"] .random-btn');
            await k.settle();
            for (let s = 0; s < 32; s++) {
                const v = await k.param(`step_b0_s${s}`);
                assert.ok(v === 0 || (v >= 0.5 && v <= 1), `step ${s} got ${v}`);
            }
        }));

        it("in Euclidean display, clicks, drags, Clear and Random change no step", () => withPage({}, async (k) => {
            await k.setParams({ band0_euc_on: 1, step_b0_s2: 0.4 });
            await pressCell(k.page, SUB, 2);
            await pressCell(k.page, SUB, 3, { shiftAtDown: true });
            await pressCell(k.page, SUB, 4, { up: 40 });
            await k.page.click('.band-row[data-band="0"] .clear-btn');
            await k.page.click('.band-row[data-band="0"] .random-btn');
            await k.settle();
            const pageChanges = await k.host(() => window.__kavolineHost.log.filter((e) => e.source === "page"));
            assert.deepEqual(pageChanges, []);
            assert.ok((await rowCells(k.page, SUB)).every((c) => !c.active && c.euclideanMode));
        }));
    });

    describe("step counts", () => {
        const counts = [
            { values: { steps: 16 }, shown: [16, 16, 16, 16] },
            { values: { steps: 12, band1_steps: 1, band2_steps: 20, band3_steps: 32 }, shown: [12, 12, 20, 32] },
            { values: { steps: 32, band0_steps: 2, band3_steps: 5 }, shown: [2, 32, 32, 5] },
            { values: { steps: 2 }, shown: [2, 2, 2, 2] },
        ];
        for (const { values, shown } of counts) {
            it(`${JSON.stringify(values)} shows ${shown.join("/")} cells`, () => withPage({}, async (k) => {
                await k.setParams(values);
                for (let b = 0; b < 4; b++) {
                    const cells = await rowCells(k.page, b);
                    const expected = cells.map((_, s) => s < shown[b]);
                    assert.deepEqual(cells.map((c) => c.shown), expected, `band ${b}`);
                }
                assert.equal(await k.page.textContent("#steps-value"), String(values.steps));
            }));
        }

        it("the steps slider at 12 sends 10/30 and hides cells 12 to 31", () => withPage({}, async (k) => {
            await k.setParam("band2_steps", 24);
            await k.page.$eval("#steps", (el) => { el.value = "12"; el.dispatchEvent(new Event("input", { bubbles: true })); });
            await k.settle();
            near(await k.host(() => window.__kavolineHost.getNormalised("steps")), 10 / 30, "normalised steps");
            assert.equal(await k.param("steps"), 12);
            assert.equal(await k.page.textContent("#steps-value"), "12");
            for (const b of [0, 1, 3])
                assert.equal((await rowCells(k.page, b)).filter((c) => c.shown).length, 12, `band ${b}`);
            assert.equal((await rowCells(k.page, 2)).filter((c) => c.shown).length, 24, "band with its own count");
        }));

        it("cells show the levels the parameters hold at start", () => withPage({}, async (k) => {
            await k.setParams({ step_b2_s0: 0.25, step_b2_s1: 1 });
            const cells = await rowCells(k.page, 2);
            near(parseFloat(cells[0].vel), 25, "quarter level");
            assert.equal(cells[1].active, true);
            assert.equal(cells[2].active, false);
        }));
    });

    describe("footer controls", () => {
        const inputs = [
            { id: "mix", value: 40, param: "mix", expected: 0.4, display: "40%" },
            { id: "swing", value: 25, param: "swing", expected: 0.25, display: "25%" },
            { id: "attack", value: 500, param: "attack", expected: 500 * Math.pow(0.5, 1 / 0.4), display: "88ms" },
            { id: "release", value: 0, param: "release", expected: 0, display: "0ms" },
        ];
        for (const { id, value, param, expected, display } of inputs) {
            it(`${id} slider at ${value} sets ${param}`, () => withPage({}, async (k) => {
                await k.page.$eval(`#${id}`, (el, v) => { el.value = String(v); el.dispatchEvent(new Event("input", { bubbles: true })); }, value);
                await k.settle();
                assert.ok(Math.abs((await k.param(param)) - expected) < 0.06, `${param} is ${await k.param(param)}`);
                assert.equal(await k.page.textContent(`#${id}-value`), display);
            }));
        }

        it("show the parameters' values and follow host changes", () => withPage({}, async (k) => {
            assert.equal(await k.page.textContent("#mix-value"), "100%");
            assert.equal(await k.page.textContent("#attack-value"), "5ms");
            assert.equal(await k.page.$eval("#rate", (el) => el.selectedIndex), 4);
            await k.setParams({ mix: 0.35, attack: 120, rate: 6, swing: 0.5 });
            assert.equal(await k.page.textContent("#mix-value"), "35%");
            assert.equal(await k.page.textContent("#attack-value"), "120ms");
            assert.equal(await k.page.textContent("#swing-value"), "50%");
            assert.equal(await k.page.$eval("#rate", (el) => el.options[el.selectedIndex].text), "1/8T");
        }));

        it("rate drop-downs set the global and band rates", () => withPage({}, async (k) => {
            await k.page.selectOption("#rate", "9");
            await k.page.selectOption("#band-rate-2", "5");
            await k.settle();
            assert.equal(await k.param("rate"), 9);
            assert.equal(await k.param("band2_rate"), 5);
            await k.setParam("band1_rate", 10);
            assert.equal(await k.page.$eval("#band-rate-1", (el) => el.options[el.selectedIndex].text), "1/8D");
        }));

        it("band mix sliders follow and set the band depth", () => withPage({}, async (k) => {
            await k.setParam("band3_depth", 0.15);
            assert.equal(await k.page.$eval("#band-mix-3", (el) => el.value), "15");
            await k.page.$eval("#band-mix-0", (el) => { el.value = "60"; el.dispatchEvent(new Event("input", { bubbles: true })); });
            await k.settle();
            near(await k.param("band0_depth"), 0.6, "depth");
        }));
    });

    describe("frequency dividers", () => {
        it("each divider carries its tooltip; the two boundaries say they only bound the display", () => withPage({}, async (k) => {
            const tips = await k.page.$$eval("#grid-container > .crossover-divider, #grid-container > .freq-boundary",
                (els) => els.map((e) => [e.className, e.querySelector("input").id, e.dataset.tooltip]));
            assert.deepEqual(tips, [
                ["freq-boundary", "divider-slider-freq_low", "Low Boundary: The lower bound of the band display, where the SUB band's range label starts. It does not change the sound."],
                ["crossover-divider", "divider-slider-crossover_1", "Crossover 1: Split point between Sub and Low bands. Drag to adjust where sub frequencies end and low frequencies begin."],
                ["crossover-divider", "divider-slider-crossover_2", "Crossover 2: Split point between Low and Mid bands. Drag to adjust the frequency boundary."],
                ["crossover-divider", "divider-slider-crossover_3", "Crossover 3: Split point between Mid and High bands. Drag to adjust where mid frequencies end and highs begin."],
                ["freq-boundary", "divider-slider-freq_high", "High Boundary: The upper bound of the band display, where the HIGH band's range label ends. It does not change the sound."],
            ]);
        }));

        const limits = [
            { id: "crossover_2", position: 0, expected: 120, why: "cannot pass crossover 1 going down" },
            { id: "crossover_2", position: 1000, expected: 4000, why: "cannot pass crossover 3 going up" },
            { id: "freq_low", position: 1000, expected: 120, why: "low boundary stops at crossover 1" },
            { id: "freq_low", position: 0, expected: 20, why: "low boundary goes to the bottom" },
            { id: "crossover_1", position: 0, expected: 20, why: "crossover 1 stops at the low boundary" },
            { id: "freq_high", position: 0, expected: 4000, why: "high boundary stops at crossover 3" },
            { id: "crossover_3", position: 1000, expected: 20000, why: "crossover 3 may meet the high boundary" },
        ];
        for (const { id, position, expected, why } of limits) {
            it(`${id} to ${position}: ${why}`, () => withPage({}, async (k) => {
                await k.page.$eval(`#divider-slider-${id}`, (el, v) => { el.value = String(v); el.dispatchEvent(new Event("input", { bubbles: true })); }, position);
                await k.settle();
                assert.ok(Math.abs((await k.param(id)) - expected) <= 1, `${id} is ${await k.param(id)}`);
                const shown = Number(await k.page.$eval(`#divider-slider-${id}`, (el) => el.value));
                const normalised = await k.host((i) => window.__kavolineHost.getNormalised(i), id);
                assert.ok(Math.abs(shown - normalised * 1000) <= 1, "the slider shows the limited position");
            }));
        }

        it("a host change is shown without limiting", () => withPage({}, async (k) => {
            await k.setParam("crossover_1", 5000);
            const shown = Number(await k.page.$eval("#divider-slider-crossover_1", (el) => el.value));
            const normalised = await k.host(() => window.__kavolineHost.getNormalised("crossover_1"));
            assert.ok(Math.abs(shown - normalised * 1000) <= 1);
            assert.equal(await k.param("crossover_1"), 5000);
        }));

        const labels = [
            { values: {}, expected: ["20 Hz - 120 Hz", "120 Hz - 500 Hz", "500 Hz - 4 kHz", "4 kHz - 20 kHz"] },
            { values: { crossover_1: 4000, crossover_2: 120, crossover_3: 500 },
              expected: ["20 Hz - 120 Hz", "120 Hz - 500 Hz", "500 Hz - 4 kHz", "4 kHz - 20 kHz"] },
            { values: { freq_low: 999, crossover_1: 1000, crossover_2: 1234, crossover_3: 1500, freq_high: 12500 },
              expected: ["999 Hz - 1 kHz", "1 kHz - 1.2 kHz", "1.2 kHz - 1.5 kHz", "1.5 kHz - 12.5 kHz"] },
            { values: { freq_low: 40, crossover_1: 1250, crossover_2: 8000, crossover_3: 19990 },
              expected: ["40 Hz - 1.3 kHz", "1.3 kHz - 8 kHz", "8 kHz - 20.0 kHz", "20.0 kHz - 20 kHz"] },
        ];
        for (const { values, expected } of labels) {
            it(`labels for ${JSON.stringify(values)}`, () => withPage({}, async (k) => {
                await k.setParams(values);
                const shown = [];
                for (let b = 0; b < 4; b++) shown.push(await k.page.textContent(`#freq-${b}`));
                assert.deepEqual(shown, expected);
            }));
        }
    });

    describe("playhead", () => {
        const playingCells = async (page) => {
            const result = [];
            for (let b = 0; b < 4; b++)
                result.push((await rowCells(page, b)).flatMap((c, s) => (c.playing ? [s] : [])));
            return result;
        };

        it("highlights the playing step of each band, clears it without signal and resumes", () => withPage({}, async (k) => {
            const calls = [
                { args: [3, 3, 7, 0, true], expected: [[3], [3], [7], [0]] },
                { args: [3, 3, 7, 0, false], expected: [[], [], [], []] },
                { args: [3, 3, 7, 0, true], expected: [[3], [3], [7], [0]] },
                { args: [4, 3, -1, 15, true], expected: [[4], [3], [], [15]] },
                { args: [5, 3, 2, 15, true], expected: [[5], [3], [2], [15]] },
            ];
            for (const { args, expected } of calls) {
                await k.page.evaluate((a) => window.updatePlayhead(...a), args);
                assert.deepEqual(await playingCells(k.page), expected, `after updatePlayhead(${args})`);
            }
        }));

        it("a step beyond the shown cells is not highlighted but replaces the last one", () => withPage({}, async (k) => {
            await k.page.evaluate(() => window.updatePlayhead(5, 5, 5, 5, true));
            await k.page.evaluate(() => window.updatePlayhead(20, 5, 5, 5, true));
            assert.deepEqual((await playingCells(k.page))[0], []);
            // Once the cell is shown, the next tick highlights it.
            await k.setParam("steps", 32);
            await k.page.evaluate(() => window.updatePlayhead(20, 5, 5, 5, true));
            assert.deepEqual((await playingCells(k.page))[0], [20]);
        }));

        it("the playing colour wins over a Euclidean pulse and over hover", () => withPage({}, async (k) => {
            await k.setParams({ band1_euc_on: 1, band1_euc_pulses: 16 });
            await k.page.evaluate(() => window.updatePlayhead(0, 6, 0, 0, true));
            const box = await cellBox(k.page, 1, 6);
            await k.page.mouse.move(box.x + 3, box.y + 3);
            const colour = await k.page.$eval(cellSelector(1, 6), (c) => getComputedStyle(c).backgroundColor);
            assert.equal(colour, "rgb(139, 168, 112)");
        }));

        it("a hidden last cell is never highlighted", () => withPage({}, async (k) => {
            await k.page.evaluate(() => window.updatePlayhead(31, 0, 0, 0, true));
            assert.deepEqual((await playingCells(k.page))[0], []);
        }));
    });

    describe("tooltips", () => {
        async function enable(k) {
            await k.page.click("#tooltip-toggle");
            await k.settle();
        }

        async function boxAndTarget(k, selector) {
            await k.page.hover(selector);
            return k.page.evaluate((sel) => {
                const box = document.getElementById("tooltip");
                const r = (el) => { const b = el.getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top, bottom: b.bottom, width: b.width }; };
                const target = document.querySelector(sel).closest("[data-tooltip]");
                return { box: r(box), target: r(target), text: box.textContent, visible: box.classList.contains("visible"), tip: target.dataset.tooltip };
            }, selector);
        }

        it("the switch turns tooltips on and off and tells the native side", () => withPage({}, async (k) => {
            await enable(k);
            assert.equal(await k.page.$eval("#tooltip-toggle", (el) => el.classList.contains("active")), true);
            assert.equal(await k.page.$eval("#plugin-container", (el) => el.classList.contains("tooltips-enabled")), true);
            const shown = await boxAndTarget(k, "#mode-2");
            assert.equal(shown.visible, true);
            await k.page.click("#tooltip-toggle");
            await k.settle();
            assert.equal(await k.page.$eval("#tooltip", (el) => el.classList.contains("visible")), false);
            assert.deepEqual((await k.calls("setTooltipsEnabled")).map((c) => c.args), [[true], [false]]);
            assert.equal(await k.host(() => window.__kavolineHost.tooltipsEnabled), false);
        }));

        it("nothing shows while tooltips are off", () => withPage({}, async (k) => {
            const shown = await boxAndTarget(k, "#mode-2");
            assert.equal(shown.visible, false);
        }));

        it("restoreTooltipState turns the switch on without calling back", () => withPage({}, async (k) => {
            await k.page.evaluate(() => window.restoreTooltipState(true));
            await k.settle();
            assert.equal(await k.page.$eval("#tooltip-toggle", (el) => el.classList.contains("active")), true);
            assert.equal(await k.page.$eval("#plugin-container", (el) => el.classList.contains("tooltips-enabled")), true);
            assert.deepEqual(await k.calls("setTooltipsEnabled"), []);
            assert.equal((await boxAndTarget(k, "#mode-1")).visible, true);
        }));

        it("hovered tooltip elements get a dashed outline", () => withPage({}, async (k) => {
            await enable(k);
            await k.page.hover("#mode-0");
            assert.equal(await k.page.$eval("#mode-0", (el) => getComputedStyle(el).outlineStyle), "dashed");
        }));

        const placements = [
            { selector: "#band-rate-2", where: "above", why: "room above: the box sits 8 px above the element" },
            { selector: ".step-cell[data-band='3'][data-step='0']", where: "below", why: "the grid's box has no room above the grid" },
            { selector: ".band-row[data-band='1'] .band-label", where: "left-edge", why: "at the left edge the box starts 10 px in" },
            { selector: "#expand-0", where: "right-edge", why: "at the right edge the box ends 10 px in" },
        ];
        for (const { selector, where, why } of placements) {
            it(`placement: ${why}`, () => withPage({}, async (k) => {
                await enable(k);
                const { box, target, text, visible, tip } = await boxAndTarget(k, selector);
                assert.equal(visible, true);
                assert.equal(text, tip);
                const centre = (r) => (r.left + r.right) / 2;
                if (where === "above") {
                    assert.ok(Math.abs(box.bottom - (target.top - 8)) <= 1, `box bottom ${box.bottom}, target top ${target.top}`);
                    assert.ok(Math.abs(centre(box) - centre(target)) <= 1);
                } else if (where === "below") {
                    assert.ok(Math.abs(box.top - (target.bottom + 8)) <= 1, `box top ${box.top}, target bottom ${target.bottom}`);
                } else if (where === "left-edge") {
                    assert.ok(Math.abs(box.left - 10) <= 1, `box left ${box.left}`);
                } else {
                    assert.ok(Math.abs(box.right - 840) <= 1, `box right ${box.right}`);
                }
            }));
        }

        it("leaving the element hides the box", () => withPage({}, async (k) => {
            await enable(k);
            await boxAndTarget(k, "#mode-2");
            await k.page.mouse.move(425, 20);
            assert.equal(await k.page.$eval("#tooltip", (el) => el.classList.contains("visible")), false);
        }));
    });
});
