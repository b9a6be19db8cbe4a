// The page draws Euclidean patterns with its own copy of the engine's generator. The engine's
// test suite dumps its generator's output for every input to the file named by
// KAVOLINE_EUCLIDEAN_TABLE; this compares the page's generator module with it, line by line.
import { it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { generateEuclidean } from "../../web/js/euclidean-pattern.js";

const tablePath = process.env.KAVOLINE_EUCLIDEAN_TABLE;

function readTable(file) {
    const lines = fs.readFileSync(file, "utf8").split("\n").filter((l) => l.trim() !== "");
    return lines.map((line, i) => {
        const m = /^(\d+) (\d+) (\d+) ([x.]{32})$/.exec(line.trim());
        assert.ok(m, `line ${i + 1} is malformed: ${JSON.stringify(line)}`);
        return { steps: +m[1], pulses: +m[2], offset: +m[3], pattern: m[4] };
    });
}

it("the page's Euclidean generator matches the engine's for every input", (t) => {
    if (!tablePath) {
        t.skip("KAVOLINE_EUCLIDEAN_TABLE is not set (the engine's tests write it)");
        return;
    }
    assert.ok(fs.existsSync(tablePath), `KAVOLINE_EUCLIDEAN_TABLE names a missing file: ${tablePath}`);
    const table = readTable(tablePath);

    const expectedInputs = [];
    for (let steps = 1; steps <= 32; steps++)
        for (let pulses = 0; pulses <= 32; pulses++)
            for (let offset = 0; offset <= 32; offset++)
                expectedInputs.push(`${steps} ${pulses} ${offset}`);
    assert.deepEqual(table.map((r) => `${r.steps} ${r.pulses} ${r.offset}`), expectedInputs, "the table covers every input once, in order");

    const mismatches = table
        .map((r) => ({ ...r, page: generateEuclidean(r.steps, r.pulses, r.offset).map((on) => (on ? "x" : ".")).join("") }))
        .filter((r) => r.pattern !== r.page)
        .map((r) => `${r.steps} ${r.pulses} ${r.offset}: engine ${r.pattern}, page ${r.page}`);
    assert.deepEqual(mismatches.slice(0, 10), [], `${mismatches.length} patterns differ`);
});
