// Per-band controls: the band panel, the Euclidean display and mute and solo.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, pageTest, rowCells, euclideanRow } from "./harness.mjs";

// Tests run concurrently, each in a page of its own; the browser bounds how many pages are open.
describe("band controls", { concurrency: true }, () => {
    let browser;
    before(async () => { browser = await startBrowser(); });
    after(async () => { await browser.close(); });
    const withPage = pageTest(() => browser);

    const near = (actual, expected, what) =>
        assert.ok(Math.abs(actual - expected) < 1e-5, `${what}: ${actual} is not ${expected}`);

    async function slide(k, id, value) {
        await k.page.$eval(`#${id}`, (el, v) => { el.value = String(v); el.dispatchEvent(new Event("input", { bubbles: true })); }, value);
        await k.settle();
    }

    // The normalised value that the page sent last for a parameter (what the relay received).
    const lastSent = (k, id) => k.host((i) => window.__kavolineHost.lastSentNormalised(i), id);

    describe("band controls panel", () => {
        it("opens for MID with its title and MID's values, and closes", () => withPage({}, async (k) => {
            await k.setParams({ band2_euc_steps: 12, band2_euc_pulses: 5, band2_euc_offset: 3, band2_phase_offset: 7, band2_steps: 20 });
            assert.equal(await k.page.isVisible("#euclidean-panel"), false);
            await k.page.click("#expand-2");
            assert.equal(await k.page.isVisible("#euclidean-panel"), true);
            assert.equal(await k.page.textContent("#euc-band-title"), "MID Band Controls");
            const shown = await k.page.evaluate(() => ["euc-steps", "euc-pulses", "euc-offset", "euc-phase", "euc-band-steps"]
                .map((id) => [document.getElementById(id).value, document.getElementById(id + "-value").textContent]));
            assert.deepEqual(shown, [["12", "12"], ["5", "5"], ["3", "3"], ["7", "7"], ["20", "20"]]);
            await k.page.click("#euc-close");
            assert.equal(await k.page.isVisible("#euclidean-panel"), false);
        }));

        const conversions = [
            { slider: "euc-steps", value: 16, param: "band2_euc_steps", normalised: 15 / 31, plain: 16, display: "16" },
            { slider: "euc-steps", value: 1, param: "band2_euc_steps", normalised: 0, plain: 1, display: "1" },
            { slider: "euc-pulses", value: 32, param: "band2_euc_pulses", normalised: 1, plain: 32, display: "32" },
            { slider: "euc-offset", value: 31, param: "band2_euc_offset", normalised: 1, plain: 31, display: "31" },
            { slider: "euc-phase", value: 9, param: "band2_phase_offset", normalised: 9 / 31, plain: 9, display: "9" },
            { slider: "euc-band-steps", value: 12, param: "band2_steps", normalised: 12 / 32, plain: 12, display: "12", position: "12" },
            { slider: "euc-band-steps", value: 2, param: "band2_steps", normalised: 2 / 32, plain: 2, display: "2", position: "2" },
            { slider: "euc-band-steps", value: 1, param: "band2_steps", normalised: 0, plain: 0, display: "Global", position: "0", start: 6 },
            { slider: "euc-band-steps", value: 0, param: "band2_steps", normalised: 0, plain: 0, display: "Global", position: "0", start: 6 },
        ];
        for (const { slider, value, param, normalised, plain, display, position, start } of conversions) {
            it(`${slider} at ${value} sets ${param} to ${plain}`, () => withPage({}, async (k) => {
                if (start !== undefined) await k.setParam(param, start);
                await k.page.click("#expand-2");
                await slide(k, slider, value);
                near(await lastSent(k, param), normalised, "normalised value");
                assert.equal(await k.param(param), plain);
                assert.equal(await k.page.textContent(`#${slider}-value`), display);
                if (position !== undefined)
                    assert.equal(await k.page.$eval(`#${slider}`, (el) => el.value), position);
            }));
        }

        it("reopening for another band moves the sliders to that band", () => withPage({}, async (k) => {
            await k.setParams({ band0_euc_pulses: 3 });
            await k.page.click("#expand-2");
            await k.page.click("#expand-0");
            assert.equal(await k.page.textContent("#euc-band-title"), "SUB Band Controls");
            assert.equal(await k.page.$eval("#euc-pulses", (el) => el.value), "3");
            await slide(k, "euc-pulses", 6);
            assert.equal(await k.param("band0_euc_pulses"), 6);
            assert.equal(await k.param("band2_euc_pulses"), 8, "MID is left alone");
        }));
    });

    describe("Euclidean display", () => {
        // Rows are read over the shown cells: x for a pulse, . for a rest.
        const cases = [
            { values: { band0_euc_steps: 16, band0_euc_pulses: 4, steps: 32 }, row: "...x...x...x...x...x...x...x...x", why: "the pattern repeats every 16 cells" },
            { values: { band0_euc_steps: 16, band0_euc_pulses: 4, band0_steps: 12, steps: 32 }, row: "..x..x..x..x", why: "the band's own count is the pattern length" },
            { values: { band0_euc_steps: 8, band0_euc_pulses: 3, steps: 8 }, row: "..x..x.x", why: "8 steps, 3 pulses" },
            { values: { band0_euc_steps: 8, band0_euc_pulses: 3, band0_euc_offset: 1, steps: 8 }, row: ".x..x.x.", why: "offset 1 rotates left" },
            { values: { band0_euc_steps: 8, band0_euc_pulses: 3, band0_euc_offset: 2, steps: 8 }, row: "x..x.x..", why: "offset 2" },
            { values: { band0_euc_steps: 8, band0_euc_pulses: 3, band0_euc_offset: 8, steps: 8 }, row: "..x..x.x", why: "offset equal to the length does not rotate" },
            { values: { band0_euc_steps: 8, band0_euc_pulses: 3, band0_euc_offset: 20, steps: 8 }, row: "..x..x.x", why: "offset above the length does not rotate" },
            { values: { band0_euc_steps: 16, band0_euc_pulses: 5, steps: 16 }, row: "...x..x..x..x..x", why: "16 steps, 5 pulses" },
            { values: { band0_euc_steps: 12, band0_euc_pulses: 5, steps: 12 }, row: "..x.x..x.x.x", why: "12 steps, 5 pulses" },
            { values: { steps: 16 }, row: ".x.x.x.x.x.x.x.x", why: "the defaults" },
            { values: { band0_euc_steps: 8, band0_euc_pulses: 9, steps: 8 }, row: "xxxxxxxx", why: "more pulses than steps fill every step" },
            { values: { band0_euc_steps: 1, band0_euc_pulses: 1, steps: 4 }, row: "xxxx", why: "one step of one pulse" },
            { values: { band0_euc_steps: 6, band0_euc_pulses: 2, steps: 16 }, row: "..x..x..x..x..x.", why: "6-step pattern across 16 cells" },
            { values: { band0_euc_steps: 16, band0_euc_pulses: 3, band0_steps: 6, steps: 16 }, row: ".x.x.x", why: "6 band steps override 16 Euclidean steps" },
        ];
        for (const { values, row, why } of cases) {
            it(why, () => withPage({}, async (k) => {
                await k.setParams({ ...values, band0_euc_on: 1 });
                assert.equal(await euclideanRow(k.page, 0), row);
            }));
        }

        it("the row follows pattern changes only while the band is Euclidean", () => withPage({}, async (k) => {
            await k.setParams({ steps: 8, band3_euc_steps: 8 });
            await k.setParam("band3_euc_pulses", 3);
            assert.equal(await euclideanRow(k.page, 3), "........", "manual rows show no pulses");
            await k.setParam("band3_euc_on", 1);
            assert.equal(await euclideanRow(k.page, 3), "..x..x.x");
            await k.setParam("band3_euc_offset", 2);
            assert.equal(await euclideanRow(k.page, 3), "x..x.x..");
            await k.setParam("band3_steps", 4);
            assert.equal(await euclideanRow(k.page, 3), "xx.x", "4-step pattern .xxx rotated by 2");
        }));

        it("the mode indicator switches the band and hides and restores its levels", () => withPage({}, async (k) => {
            await k.setParams({ step_b1_s0: 0.5, step_b1_s3: 1 });
            await k.page.click("#mode-1");
            await k.settle();
            assert.equal(await k.param("band1_euc_on"), 1);
            assert.equal(await k.page.textContent("#mode-1"), "Euclidean");
            assert.equal(await k.page.$eval("#mode-1", (el) => el.classList.contains("euclidean")), true);
            let cells = await rowCells(k.page, 1);
            assert.ok(cells.every((c) => c.euclideanMode && !c.active), "level bars are hidden");

            // Levels the host changes meanwhile show once the band is back in manual mode.
            await k.setParam("step_b1_s5", 0.75);
            await k.page.click("#mode-1");
            await k.settle();
            assert.equal(await k.param("band1_euc_on"), 0);
            assert.equal(await k.page.textContent("#mode-1"), "Manual");
            cells = await rowCells(k.page, 1);
            assert.deepEqual(cells.flatMap((c, s) => (c.active ? [s] : [])), [0, 3, 5]);
            assert.ok(cells.every((c) => !c.euclideanMode && !c.euclideanActive));
            assert.equal(parseFloat(cells[5].vel), 75);
        }));

        it("a Euclidean row shows no hover colour", () => withPage({}, async (k) => {
            await k.setParams({ band0_euc_on: 1, band0_euc_pulses: 1, band0_euc_steps: 16 });
            const colours = [];
            for (const s of [0, 15]) {
                await k.page.hover(`.step-cell[data-band="0"][data-step="${s}"]`);
                colours.push(await k.page.$eval(`.step-cell[data-band="0"][data-step="${s}"]`, (c) => getComputedStyle(c).backgroundColor));
            }
            assert.deepEqual(colours, ["rgba(60, 47, 47, 0.3)", "rgb(122, 106, 90)"]);
        }));
    });

    describe("mute and solo", () => {
        const enables = (k) => k.page.evaluate(() =>
            [0, 1, 2, 3].map((b) => window.__kavolineHost.getParam(`band${b}_enable`) === 1));
        const looks = (k) => k.page.evaluate(() => [0, 1, 2, 3].map((b) => ({
            mute: document.getElementById(`mute-${b}`).classList.contains("active"),
            solo: document.getElementById(`solo-${b}`).classList.contains("active"),
            muted: document.querySelector(`.band-row[data-band="${b}"]`).classList.contains("muted"),
        })));

        const sequences = [
            { clicks: ["mute-0"], on: [false, true, true, true], soloed: -1, why: "muting SUB turns its enable off" },
            { clicks: ["mute-0", "mute-0"], on: [true, true, true, true], soloed: -1, why: "a second mute click turns it on again" },
            { clicks: ["mute-0", "solo-1"], on: [false, true, false, false], soloed: 1, why: "solo LOW turns every other band off" },
            { clicks: ["mute-0", "solo-1", "solo-1"], on: [false, true, true, true], soloed: -1, why: "un-solo restores the enables from before" },
            { clicks: ["solo-1", "solo-2", "solo-2"], on: [false, true, false, false], soloed: -1, why: "solo LOW, solo MID, un-solo MID leaves only LOW on" },
            { clicks: ["solo-1", "solo-2"], on: [false, false, true, false], soloed: 2, why: "a second solo moves the solo" },
            { clicks: ["solo-3", "mute-3"], on: [false, false, false, false], soloed: -1, why: "muting the soloed band clears the solo" },
            { clicks: ["solo-3", "mute-0"], on: [true, false, false, true], soloed: 3, why: "muting another band keeps the solo" },
        ];
        for (const { clicks, on, soloed, why } of sequences) {
            it(why, () => withPage({}, async (k) => {
                for (const id of clicks) {
                    await k.page.click(`#${id}`);
                    await k.settle();
                }
                assert.deepEqual(await enables(k), on);
                assert.deepEqual(await looks(k), on.map((enabled, b) => ({ mute: !enabled, solo: b === soloed, muted: !enabled })));
            }));
        }

        const hostChanges = [
            { change: { band1_enable: 0 }, soloKept: false, why: "a host change that disables the soloed band clears the solo" },
            { change: { band0_enable: 1 }, soloKept: true, why: "a host change to another band keeps the solo" },
        ];
        for (const { change, soloKept, why } of hostChanges) {
            it(why, () => withPage({}, async (k) => {
                await k.page.click("#solo-1");
                await k.settle();
                await k.setParams(change);
                const solo = await k.page.$eval("#solo-1", (el) => el.classList.contains("active"));
                assert.equal(solo, soloKept);
            }));
        }

        it("a muted row is dimmed but its label is not dimmed again", () => withPage({}, async (k) => {
            await k.setParam("band2_enable", 0);
            const opacity = await k.page.evaluate(() => {
                const row = document.querySelector('.band-row[data-band="2"]');
                return [getComputedStyle(row).opacity, getComputedStyle(row.querySelector(".band-label")).opacity];
            });
            assert.deepEqual(opacity, ["0.35", "1"]);
            assert.equal(await k.page.$eval("#mute-2", (el) => el.classList.contains("active")), true);
        }));
    });
});
