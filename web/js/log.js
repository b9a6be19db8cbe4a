// The page's only way to the browser console. The page writes its start-up lines and the preset
// browser's "[PresetManager] " lines, nothing else.
export function createLog(prefix = "") {
    return {
        info: (text, ...details) => console.log(prefix + text, ...details),
        warn: (text, ...details) => console.warn(prefix + text, ...details),
        error: (text, ...details) => console.error(prefix + text, ...details),
    };
}
