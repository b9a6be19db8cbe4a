// The page at the editor's sizes from 100 % to 200 %: laid out at 850 x 550 and scaled by the
// browser, filling its view; the mouse, the drawing and the tooltips work in the scaled page;
// the corner grip asks the editor for a size.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { startBrowser, pageTest, artifactsDir, cellBox, VIEW } from "./harness.mjs";

// Tests run concurrently, each in a page of its own; the browser bounds how many pages are open.
describe("scaled page", { concurrency: true }, () => {
    let browser;
    before(async () => { browser = await startBrowser(); });
    after(async () => { await browser.close(); });
    const withPage = pageTest(() => browser);

    // Runs body with the page's view at a size (as the host's window gives it), then gives the
    // page back at the editor's own size for the next test.
    const atSize = (width, height, body) => withPage({}, async (k) => {
        await k.page.setViewportSize({ width, height });
        await k.page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height]);
        await k.settle();
        try {
            await body(k);
        } finally {
            await k.page.setViewportSize(VIEW);
        }
    });

    const layout = (k) => k.page.evaluate(() => {
        const container = document.getElementById("plugin-container");
        const rect = container.getBoundingClientRect();
        const toggle = document.getElementById("tooltip-toggle").getBoundingClientRect();
        return {
            style: container.getAttribute("style"),
            transform: getComputedStyle(container).transform,
            rect: [rect.left, rect.top, rect.width, rect.height],
            toggle: [toggle.width, toggle.height],
            scrollable: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
        };
    });

    it("at 850 x 550 the page is drawn as it always was: no scale, no style of its own", () => withPage({}, async (k) => {
        const shown = await layout(k);
        assert.equal(shown.style, null);
        assert.equal(shown.transform, "none");
        assert.deepEqual(shown.rect, [0, 0, 850, 550]);
    }));

    const sizes = [
        { width: 1275, height: 825, scale: 1.5 },
        { width: 1700, height: 1100, scale: 2 },
        { width: 1000, height: 647, scale: 1000 / 850 },
        { width: 2000, height: 1300, scale: 2, why: "larger than 200 % stays at 200 % and fills the view" },
        { width: 1000, height: 550, scale: 1, why: "a view of another shape is filled at the scale that fits" },
        { width: 900, height: 700, scale: 900 / 850, why: "a taller view too" },
    ];
    for (const { width, height, scale, why } of sizes) {
        it(`a view of ${width} x ${height} draws the page at ${Math.round(scale * 1000) / 10} %${why ? `: ${why}` : ""}`,
            () => atSize(width, height, async (k) => {
                const shown = await layout(k);
                const near = (a, b) => Math.abs(a - b) < 0.05;
                assert.ok(near(shown.rect[2], width) && near(shown.rect[3], height) && shown.rect[0] === 0 && shown.rect[1] === 0,
                    `the page fills the view: ${shown.rect}`);
                assert.ok(shown.toggle.every((v) => near(v, 20 * scale)), `the tooltip switch is ${shown.toggle}`);
                if (scale === 1) {
                    assert.equal(shown.transform, "none");
                } else {
                    const matrix = shown.transform.match(/^matrix\((.*)\)$/)[1].split(",").map(Number);
                    assert.ok(near(matrix[0], scale) && near(matrix[3], scale) && [1, 2, 4, 5].every((i) => matrix[i] === 0),
                        `scaled evenly by ${scale}: ${shown.transform}`);
                }
                assert.equal(shown.scrollable, false, "no scroll bars");
            }));
    }

    it("at 200 % a click and a drag on a cell edit that cell, with a drag as long as at 100 %", () => atSize(1700, 1100, async (k) => {
        const box = await cellBox(k.page, 1, 6);
        assert.ok(box.width > 30, `the cell is drawn twice as large (${box.width} px)`);
        await k.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await k.settle();
        assert.equal(await k.param("step_b1_s6"), 1);

        // 100 pixels of the page are 200 on the screen: half of that is half the range.
        const drag = await cellBox(k.page, 1, 9);
        const x = drag.x + drag.width / 2;
        const y = drag.y + drag.height / 2;
        await k.page.mouse.move(x, y);
        await k.page.mouse.down();
        for (let up = 20; up <= 100; up += 20)
            await k.page.mouse.move(x, y - up);
        await k.page.mouse.up();
        await k.settle();
        assert.equal(await k.param("step_b1_s9"), 0.5);
    }));

    it("at 200 % a tooltip sits centred 8 page pixels above its element", () => atSize(1700, 1100, async (k) => {
        await k.page.click("#tooltip-toggle");
        await k.page.hover("#band-rate-1");
        await k.page.waitForFunction(() => getComputedStyle(document.getElementById("tooltip")).opacity === "1");
        const [target, tip] = await k.page.evaluate(() => ["band-rate-1", "tooltip"].map((id) => {
            const r = document.getElementById(id).getBoundingClientRect();
            return { centre: r.left + r.width / 2, top: r.top, bottom: r.bottom, width: r.width };
        }));
        assert.ok(Math.abs(tip.centre - target.centre) < 1, `centred: ${tip.centre} over ${target.centre}`);
        assert.ok(Math.abs(tip.bottom - (target.top - 16)) < 1, `above: ${tip.bottom} for an element at ${target.top}`);
    }));

    it("the corner grip asks the editor for the size the pointer drags it to, within 100 % to 200 %", () => withPage({}, async (k) => {
        const grip = await k.page.locator("#resize-grip").boundingBox();
        assert.deepEqual([grip.x + grip.width, grip.y + grip.height], [850, 550], "the grip sits in the corner");
        const x = grip.x + grip.width / 2;
        const y = grip.y + grip.height / 2;

        const asked = async () => (await k.calls("setEditorScale")).map((c) => c.args[0]);
        await k.page.mouse.move(x, y);
        await k.page.mouse.down();
        for (let i = 1; i <= 5; i++) {
            await k.page.mouse.move(x + 85 * i, y + 55 * i);
            await k.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
        }
        await k.settle();
        const growing = await asked();
        assert.ok(growing.length >= 2, `asked along the way: ${growing}`);
        assert.ok(growing.every((s, i) => i === 0 || s > growing[i - 1]), `growing: ${growing}`);
        assert.equal(growing[growing.length - 1], 1.5);

        await k.page.mouse.move(x + 2000, y + 2000);
        await k.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
        await k.page.mouse.move(x - 400, y - 300);
        await k.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
        await k.page.mouse.up();
        await k.settle();
        assert.deepEqual((await asked()).slice(-2), [2, 1]);
    }));

    it("pictures at 100 % and 200 % (kept as artifacts)", () => withPage({}, async (k) => {
        await k.setParams({ step_b0_s0: 1, step_b0_s4: 0.5, step_b1_s2: 0.75, band2_euc_on: 1, band2_euc_pulses: 5 });
        await k.page.screenshot({ path: path.join(artifactsDir(), "scale-100.png") });
        await k.page.setViewportSize({ width: 1700, height: 1100 });
        try {
            await k.page.waitForFunction(() => window.innerWidth === 1700);
            await k.settle();
            await k.page.screenshot({ path: path.join(artifactsDir(), "scale-200.png") });
        } finally {
            await k.page.setViewportSize(VIEW);
        }
    }));
});
