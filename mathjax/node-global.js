// Node's `global`, which the XPath library reads as it loads; imported before it.
globalThis.global = globalThis;
