// The page itself: what the editor serves, the static structure that the scripts rely on, the
// drawing of the grid and its states, and screenshots of the main views at the editor's size.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { startBrowser, pageTest, artifactsDir, cellSelector, factoryPresetValues, VIEW } from "./harness.mjs";

// Tests run concurrently, each in a page of its own; the browser bounds how many pages are open.
describe("page", { concurrency: true }, () => {
    let browser;
    before(async () => { browser = await startBrowser(); });
    after(async () => { await browser.close(); });
    const withPage = pageTest(() => browser);

    describe("page files", () => {
        it("loads only the files that the editor serves", () => withPage({}, async (k) => {
            const asked = new Set(k.requests.filter((p) => p !== "/favicon.ico"));
            assert.deepEqual([...asked].sort(), ["/", "/css/styles.css", "/js/app.js", "/js/band-panel.js", "/js/bands.js",
                "/js/dividers.js", "/js/dom.js", "/js/edit-history.js", "/js/euclidean-pattern.js", "/js/euclidean.js", "/js/footer.js", "/js/grid.js",
                "/js/juce/check_native_interop.js", "/js/juce/index.js", "/js/log.js", "/js/mute-solo.js", "/js/params.js", "/js/pattern-clipboard.js",
                "/js/presets.js", "/js/scale.js", "/js/tooltips.js", "/js/waveforms.js", "/modules/preset-manager.js"]);
            const scripts = await k.page.$$eval("script", (s) => s.map((e) => [e.type, e.getAttribute("src"), e.textContent.trim()]));
            assert.deepEqual(scripts, [["module", "/js/app.js", ""]]);
            assert.equal(await k.page.title(), "Brelamon Kavoline");
            assert.ok(k.consoleLines.some((l) => l.text === "Kavoline UI initialized"));
        }));

        it("writes only its start-up lines to the console, also while presets change", () => withPage({ currentPreset: "Init" }, async (k) => {
            await k.page.click("#nextPreset");
            await k.settle();
            await k.page.click("#savePreset");
            await k.settle();
            await k.host(() => window.__kavolineHost.finishDialog("/x/Mine.json"));
            await k.settle();
            assert.equal(await k.page.textContent("#presetName"), "Mine");
            const lines = k.consoleLines.map((l) => `${l.type} ${l.text.startsWith("JUCE backend:") ? "JUCE backend:" : l.text}`);
            assert.deepEqual(lines, ["log Kavoline UI initializing...", "log JUCE backend:", "log Kavoline UI initialized"]);
        }));
    });

    describe("static structure", () => {
        const texts = [
            ["#prevPreset", "<", "Previous preset"], ["#presetName", null, "Click to see all presets"],
            ["#nextPreset", ">", "Next preset"], ["#loadPreset", "Load", "Load preset from file"],
            ["#savePreset", "Save", "Save current settings"], ["#tooltip-toggle", "?", "Toggle tooltips"],
            ["#euc-close", "×", ""], ["#euc-band-title", "Band Controls", ""],
            [".tagline", "Frequency Band Step Sequencer", ""], ["h1", "Brelamon Kavoline", ""],
        ];
        for (const [selector, text, title] of texts) {
            it(`${selector} reads ${JSON.stringify(text)} with title ${JSON.stringify(title)}`, () => withPage({}, async (k) => {
                const got = await k.page.$eval(selector, (el) => [el.textContent, el.title]);
                if (text !== null) assert.equal(got[0], text);
                assert.equal(got[1], title);
            }));
        }

        it("the footer controls come in order with their labels and tooltips", () => withPage({}, async (k) => {
            const controls = await k.page.$$eval(".global-controls > .control", (els) => els.map((e) => [
                e.querySelector("label").textContent, e.querySelector("input, select").id, e.dataset.tooltip.split(":")[0]]));
            assert.deepEqual(controls, [["Mix", "mix", "Mix"], ["Steps", "steps", "Steps"], ["Rate", "rate", "Rate"],
                ["Swing", "swing", "Swing"], ["Attack", "attack", "Attack"], ["Release", "release", "Release"]]);
            const rates = await k.page.$$eval("#rate option", (o) => o.map((e) => `${e.value}:${e.textContent}`));
            assert.deepEqual(rates, ["0:1/1", "1:1/2", "2:1/4", "3:1/8", "4:1/16", "5:1/32", "6:1/8T", "7:1/16T", "8:1/4D", "9:1/8D"]);
        }));

        it("each band row carries its controls with the band's name in the texts", () => withPage({}, async (k) => {
            const row = await k.page.evaluate(() => {
                const r = document.querySelector('.band-row[data-band="2"]');
                const q = (s) => r.querySelector(s);
                return {
                    columns: Array.from(r.children).map((c) => c.className),
                    name: q(".band-label-top strong").textContent,
                    mute: [q("#mute-2").textContent, q("#mute-2").title, q("#mute-2").dataset.tooltip],
                    solo: [q("#solo-2").textContent, q("#solo-2").title],
                    rates: Array.from(q("#band-rate-2").options).map((o) => o.textContent),
                    mode: q("#mode-2").textContent,
                    expand: q("#expand-2").textContent,
                    cells: r.querySelectorAll(".step-cell").length,
                };
            });
            assert.deepEqual(row, {
                columns: ["band-label", "steps-container", "lane-actions", "band-rate-dropdown", "band-mix", "band-mode", "band-expand-btn visible"],
                name: "MID",
                mute: ["M", "Mute MID band", "Mute: Bypass the MID band sequencer (pass audio through unaffected)."],
                solo: ["S", "Solo MID band"],
                rates: ["Global", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/4D", "1/8D"],
                mode: "Manual",
                expand: "▶",
                cells: 32,
            });
        }));

        it("SUB is drawn at the bottom and HIGH at the top, between the boundary dividers", () => withPage({}, async (k) => {
            const tops = await k.page.evaluate(() => {
                const top = (el) => el.getBoundingClientRect().top;
                return {
                    low: top(document.getElementById("divider-slider-freq_low")),
                    rows: [0, 1, 2, 3].map((b) => top(document.querySelector(`.band-row[data-band="${b}"]`))),
                    high: top(document.getElementById("divider-slider-freq_high")),
                };
            });
            assert.ok(tops.high < tops.rows[3] && tops.rows[3] < tops.rows[2] && tops.rows[2] < tops.rows[1]
                && tops.rows[1] < tops.rows[0] && tops.rows[0] < tops.low, JSON.stringify(tops));
        }));
    });

    describe("look of the states", () => {
        const bars = [
            { active: true, vel: "25%", fraction: 0.25 },
            { active: true, vel: null, fraction: 1 },
            { active: false, vel: "80%", fraction: 0 },
        ];
        for (const { active, vel, fraction } of bars) {
            it(`a cell ${active ? "with" : "without"} "active" and --vel ${vel} shows a bar of ${fraction * 100}%`, () => withPage({}, async (k) => {
                const geometry = await k.page.$eval(cellSelector(0, 0), (cell, [a, v]) => {
                    cell.classList.toggle("active", a);
                    if (v) cell.style.setProperty("--vel", v); else cell.style.removeProperty("--vel");
                    const bar = getComputedStyle(cell, "::after");
                    const box = cell.getBoundingClientRect();
                    return { content: bar.content, height: parseFloat(bar.height) || 0, bottom: bar.bottom, cell: box.height };
                }, [active, vel]);
                if (!active) {
                    assert.equal(geometry.content, "none");
                    return;
                }
                assert.equal(geometry.bottom, "0px");
                assert.ok(Math.abs(geometry.height - geometry.cell * fraction) < 0.5, JSON.stringify(geometry));
            }));
        }

        it("a long preset name is cut with an ellipsis inside 160 px", () => withPage({}, async (k) => {
            const box = await k.page.$eval("#presetName", (el) => {
                el.textContent = "An Extremely Long Preset Name That Does Not Fit";
                const s = getComputedStyle(el);
                return { width: el.getBoundingClientRect().width, overflow: s.textOverflow, cut: el.scrollWidth > el.clientWidth };
            });
            assert.ok(box.width <= 160, `width ${box.width}`);
            assert.equal(box.overflow, "ellipsis");
            assert.equal(box.cut, true);
        }));

        it("the open preset list lies over the grid and scrolls by itself", () => withPage({ userNames: Array.from({ length: 20 }, (_, i) => `User ${i}`) }, async (k) => {
            await k.page.click("#presetName");
            const hit = await k.page.evaluate(() => {
                const list = document.getElementById("presetDropdown").getBoundingClientRect();
                const grid = document.querySelector(".grid-area").getBoundingClientRect();
                const x = list.left + list.width / 2;
                const y = (Math.max(list.top, grid.top) + list.bottom) / 2;
                const el = document.elementFromPoint(x, y);
                return { overGrid: list.bottom > grid.top, inList: !!el.closest("#presetDropdown"), height: list.height,
                    scrolls: document.getElementById("presetDropdown").scrollHeight > document.getElementById("presetDropdown").clientHeight };
            });
            assert.deepEqual(hit, { overGrid: true, inList: true, height: hit.height, scrolls: true });
            assert.ok(hit.height <= 180 + 4, `list height ${hit.height}`);
        }));

        it("no scroll bars at 850 x 550, also with the panel and the list open", () => withPage({}, async (k) => {
            await k.page.click("#expand-1");
            await k.page.click("#presetName");
            const sizes = await k.page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight,
                document.body.scrollWidth, document.body.scrollHeight]);
            assert.deepEqual(sizes, [VIEW.width, VIEW.height, VIEW.width, VIEW.height]);
        }));

        it("nothing in the rows overflows its column", () => withPage({}, async (k) => {
            await k.setParams({ freq_low: 1234, crossover_1: 12345, crossover_2: 15555, crossover_3: 17777, freq_high: 19999 });
            const overflows = await k.page.evaluate(() => {
                const bad = [];
                for (const row of document.querySelectorAll(".band-row")) {
                    for (const column of row.children) {
                        const c = column.getBoundingClientRect();
                        for (const el of column.querySelectorAll("*")) {
                            const r = el.getBoundingClientRect();
                            if (r.width && (r.left < c.left - 0.5 || r.right > c.right + 0.5))
                                bad.push(`${row.dataset.band}/${column.className}/${el.className || el.tagName}`);
                        }
                        if (column.scrollWidth > column.clientWidth + 1)
                            bad.push(`${row.dataset.band}/${column.className} scrolls`);
                    }
                }
                return bad;
            });
            assert.deepEqual(overflows, []);
        }));
    });

    describe("screenshots at 850 x 550", () => {
        const shot = (k, name) => k.page.screenshot({ path: path.join(artifactsDir(), `${name}.png`) });
        const views = [
            { name: "default", prepare: async () => {} },
            { name: "dubstep-pulse", prepare: async (k) => {
                await k.setParams(factoryPresetValues()["Dubstep Pulse"]);
                await k.page.evaluate(() => window.updatePlayhead(3, 3, 5, 6, true));
            } },
            { name: "euclidean-groove", prepare: async (k) => {
                await k.page.click("#presetName");
                await k.page.click("#presetDropdown >> text=Euclidean Groove");
                await k.settle();
                await k.page.evaluate(() => window.updatePlayhead(4, 4, 4, 4, true));
            } },
            { name: "band-panel", prepare: async (k) => {
                await k.setParams({ band2_euc_steps: 12, band2_euc_pulses: 5, band2_steps: 1 });
                await k.page.click("#expand-2");
            } },
            { name: "solo-low", prepare: async (k) => {
                await k.setParams(factoryPresetValues()["Dubstep Pulse"]);
                await k.page.click("#mute-0");
                await k.page.click("#solo-1");
                await k.settle();
            } },
            { name: "preset-list", prepare: async (k) => {
                await k.page.click("#presetName");
            } },
            { name: "refused-name", prepare: async (k) => {
                await k.page.click("#savePreset");
                await k.settle();
                await k.page.evaluate(() => window.__kavolineHost.finishDialog("/home/someone/Init.json"));
            } },
            { name: "tooltip", prepare: async (k) => {
                await k.page.click("#tooltip-toggle");
                await k.page.hover("#band-rate-2");
            } },
        ];
        for (const { name, prepare } of views) {
            it(name, () => withPage({ currentPreset: "Init" }, async (k) => {
                await prepare(k);
                await k.settle();
                await k.page.mouse.move(0, VIEW.height - 1);
                if (name === "tooltip") await k.page.hover("#band-rate-2");
                // Let the 150 ms fades finish before the picture.
                await k.page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
                await shot(k, name);
            }));
        }
    });
});
