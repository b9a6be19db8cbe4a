// The page's copy of the engine's Euclidean generator: the same bucket fill, so the page shows
// what the band plays. Self-contained, so that tests can load it on its own.
const PATTERN_CELLS = 32;

// Returns 32 booleans: `pulses` spread over the first `steps` entries, rotated left by `offset`.
export function generateEuclidean(steps, pulses, offset) {
    const pattern = new Array(PATTERN_CELLS).fill(false);
    steps = Math.min(steps, PATTERN_CELLS);
    if (pulses > steps)
        pulses = steps;
    if (pulses <= 0 || steps <= 0)
        return pattern;

    let bucket = 0;
    for (let i = 0; i < steps; i++) {
        bucket += pulses;
        if (bucket >= steps) {
            bucket -= steps;
            pattern[i] = true;
        }
    }

    if (offset > 0 && offset < steps) {
        const head = pattern.slice(0, steps);
        for (let i = 0; i < steps; i++)
            pattern[i] = head[(i + offset) % steps];
    }
    return pattern;
}
