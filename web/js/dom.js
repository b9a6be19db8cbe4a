// Builds page elements. Texts go in as text only, never as markup.
export function el(tag, { className, id, text, title, tooltip } = {}) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (id) node.id = id;
    if (text !== undefined) node.textContent = text;
    if (title) node.title = title;
    if (tooltip) node.dataset.tooltip = tooltip;
    return node;
}

export function rangeInput({ className, id, min, max, value }) {
    const input = el("input", { className, id });
    input.type = "range";
    input.min = String(min);
    input.max = String(max);
    if (value !== undefined) input.value = String(value);
    return input;
}
