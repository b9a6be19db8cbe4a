// Each band's levels drawn in its row: the columns of every slice lie in the cell of its step,
// whatever the row's step count, Euclidean display or phase; bright after the gate, faint before
// it; only what was pushed is drawn; the switch.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, pageTest } from "./harness.mjs";

describe("waveforms", { concurrency: true }, () => {
    let browser;
    before(async () => { browser = await startBrowser(); });
    after(async () => { await browser.close(); });
    const withPage = pageTest(() => browser);

    const PER_STEP = 8;
    const TOP = 96;

    // The canvas pixel at the middle of slice `part` of cell `step` in row `b`, at a height of
    // `height` (0 the cell's top, 1 its bottom): its alpha, 0 where nothing is drawn.
    async function alphaAt(page, b, step, part, height = 0.5) {
        return page.evaluate(([band, s, p, h, perStep]) => {
            const canvas = document.querySelector(`.waveform-canvas[data-band="${band}"]`);
            const cell = document.querySelector(`.step-cell[data-band="${band}"][data-step="${s}"]`);
            const c = canvas.getBoundingClientRect(), r = cell.getBoundingClientRect();
            const x = Math.floor(r.left - c.left + ((p + 0.5) * r.width) / perStep);
            const y = Math.floor(r.top - c.top + h * r.height);
            return canvas.getContext("2d").getImageData(x, y, 1, 1).data[3];
        }, [b, step, part, height, PER_STEP]);
    }

    async function push(page, list, fresh = false) {
        await page.evaluate(([l, f]) => window.updateLevels(l, f), [list, fresh]);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    }

    // In every shown cell of the row: part 2 loud after the gate, part 5 only before it, the
    // rest silent. Checks those three and two silent parts of each cell.
    async function checkRow(k, b, steps) {
        const list = [];
        for (let s = 0; s < steps; s++)
            list.push(b, s * PER_STEP + 2, TOP, TOP, b, s * PER_STEP + 5, TOP, 0);
        await push(k.page, list);

        for (let s = 0; s < steps; s++) {
            const bright = await alphaAt(k.page, b, s, 2), faint = await alphaAt(k.page, b, s, 5);
            assert.ok(bright > 150, `band ${b} step ${s}: after the gate drawn bright (alpha ${bright})`);
            assert.ok(faint > 20 && faint < 100, `band ${b} step ${s}: before the gate drawn faint (alpha ${faint})`);
            for (const part of [0, 7])
                assert.equal(await alphaAt(k.page, b, s, part), 0, `band ${b} step ${s} part ${part}: nothing`);
        }
    }

    const layouts = [
        { what: "16 steps", params: { steps: 16 }, band: 0, steps: 16 },
        { what: "32 steps", params: { steps: 32 }, band: 2, steps: 32 },
        { what: "a band's own 12 steps", params: { steps: 16, band1_steps: 12 }, band: 1, steps: 12 },
        { what: "Euclidean display", params: { steps: 16, band3_euc_on: 1, band3_euc_steps: 12, band3_euc_pulses: 5 }, band: 3, steps: 16 },
        { what: "phase offset", params: { steps: 12, band0_phase_offset: 5 }, band: 0, steps: 12 },
    ];
    for (const { what, params, band, steps } of layouts) {
        it(`columns lie in their step's cell: ${what}`, () => withPage({}, async (k) => {
            await k.setParams(params);
            await checkRow(k, band, steps);
            // Columns beyond the row's shown cells are not drawn anywhere.
            const shown = await k.page.$$eval(`.step-cell[data-band="${band}"]`, (cells) => cells.filter((c) => c.style.display !== "none").length);
            assert.equal(shown, steps);
        }));
    }

    it("levels use one -48..0 dB scale: a bar's height follows its level", () => withPage({}, async (k) => {
        // Half the scale (-24 dB) reaches a quarter of the way from the middle, not the top.
        await push(k.page, [0, 0, 0, TOP / 2, 1, 0, 0, TOP]);
        assert.ok(await alphaAt(k.page, 0, 0, 0, 0.35) > 150, "-24 dB reaches 35 % of the cell");
        assert.equal(await alphaAt(k.page, 0, 0, 0, 0.15), 0, "-24 dB stays below 15 %");
        assert.ok(await alphaAt(k.page, 1, 0, 0, 0.05) > 150, "0 dB fills the cell");
    }));

    it("a new push overwrites only its columns; a fresh one clears the rest", () => withPage({}, async (k) => {
        await push(k.page, [0, 3, TOP, TOP, 0, 11, TOP, TOP]);
        await push(k.page, [0, 3, 0, 0]);
        assert.equal(await alphaAt(k.page, 0, 0, 3), 0, "replaced by silence");
        assert.ok(await alphaAt(k.page, 0, 1, 3) > 150, "the other column stays");

        await push(k.page, [0, 20, TOP, TOP], true);
        assert.equal(await alphaAt(k.page, 0, 1, 3), 0, "cleared by a fresh push");
        assert.ok(await alphaAt(k.page, 0, 2, 4) > 150, "and drawn");
    }));

    it("columns follow a step count that changes after they were drawn", () => withPage({}, async (k) => {
        await k.setParams({ steps: 16 });
        await push(k.page, [2, 15 * PER_STEP + 1, TOP, TOP]);
        const before = await alphaAt(k.page, 2, 15, 1);
        await k.setParams({ steps: 32 });
        await k.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        assert.ok(before > 150);
        assert.ok(await alphaAt(k.page, 2, 15, 1) > 150, "still in cell 15, now narrower");
        assert.equal(await alphaAt(k.page, 2, 16, 1), 0);
    }));

    it("the switch hides the rows and tells the native side; a restored switch tells it nothing", () => withPage({}, async (k) => {
        await push(k.page, [0, 0, TOP, TOP]);
        const toggle = k.page.locator("#waveform-toggle");
        assert.ok(await toggle.evaluate((e) => e.classList.contains("active")), "on by default");

        await toggle.click();
        await k.settle();
        assert.deepEqual((await k.calls("setWaveformsShown")).map((c) => c.args), [[false]]);
        assert.equal(await k.page.$eval(".waveform-canvas", (c) => getComputedStyle(c).display), "none");

        await toggle.click();
        await k.settle();
        assert.deepEqual((await k.calls("setWaveformsShown")).map((c) => c.args), [[false], [true]]);
        assert.equal(await alphaAt(k.page, 0, 0, 0), 0, "what was drawn before going off is gone");

        await k.page.evaluate(() => window.restoreWaveformsShown(false));
        assert.equal(await k.page.$eval(".waveform-canvas", (c) => getComputedStyle(c).display), "none");
        assert.ok(!(await toggle.evaluate((e) => e.classList.contains("active"))));
        assert.equal((await k.calls("setWaveformsShown")).length, 2);
    }));

    it("the canvases take no clicks: a cell under one still toggles", () => withPage({}, async (k) => {
        await push(k.page, [0, 2 * PER_STEP, TOP, TOP]);
        const box = await k.page.locator('.step-cell[data-band="0"][data-step="2"]').boundingBox();
        await k.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await k.settle();
        assert.equal(await k.param("step_b0_s2"), 1);
    }));
});
