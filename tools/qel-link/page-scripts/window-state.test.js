"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { makePage, scriptText } = require("./fake-dom.js");

test("sets the data entries at once when the root exists", () => {
  const page = makePage();
  const { root } = page.layout();
  page.run(scriptText("window-state", "true", "false"));
  assert.equal(root.dataset.windowActive, "true");
  assert.equal(root.dataset.reducedTransparency, "false");
});

test("waits for the root element, then stops observing", () => {
  const page = makePage();
  page.run(scriptText("window-state", "false", "true"));
  const observer = page.mutationObservers.at(-1);
  assert.equal(observer.targets.length, 1);
  page.mutate(page.document, null);  // still no root
  const { root } = page.layout();
  page.mutate(page.document, null);
  assert.equal(root.dataset.windowActive, "false");
  assert.equal(root.dataset.reducedTransparency, "true");
  assert.equal(observer.targets.length, 0);
});
