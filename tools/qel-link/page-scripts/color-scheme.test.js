"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { makePage, scriptText } = require("./fake-dom.js");

test("posts the scheme the page renders, only when it changes", () => {
  const page = makePage();
  const { root } = page.layout();
  root.computed.colorScheme = "light dark";
  page.media.matches = true;
  page.run(scriptText("color-scheme"));
  page.window.dispatch("DOMContentLoaded");
  assert.deepEqual(page.posts.qelColorScheme, ["dark"]);
  page.media.matches = false;
  page.media.listeners.forEach((fn) => fn());
  assert.deepEqual(page.posts.qelColorScheme, ["dark", "light"]);
  page.mutate(root, "class");  // same result: nothing posted
  assert.deepEqual(page.posts.qelColorScheme, ["dark", "light"]);
  root.computed.colorScheme = "dark";
  page.mutate(root, "data-theme");
  assert.deepEqual(page.posts.qelColorScheme, ["dark", "light", "dark"]);
  root.computed.colorScheme = "light";
  page.mutate(root, "title");  // not an attribute that matters
  assert.deepEqual(page.posts.qelColorScheme, ["dark", "light", "dark"]);
  page.window.dispatch("pageshow", { persisted: false });
  root.computed.colorScheme = "dark";
  page.window.dispatch("pageshow", { persisted: true });
  assert.deepEqual(page.posts.qelColorScheme, ["dark", "light", "dark", "dark"], "restored pages post again");
});

test("a root that offers only dark is dark whatever the system prefers; normal is light", () => {
  const page = makePage();
  const { root } = page.layout();
  root.computed.colorScheme = "dark";
  page.run(scriptText("color-scheme"));
  page.window.dispatch("load");
  root.computed.colorScheme = "normal";
  page.media.matches = true;
  page.mutate(root, "style");
  assert.deepEqual(page.posts.qelColorScheme, ["dark", "light"]);
});

test("waits while the document loads and for the root element", () => {
  const page = makePage();
  page.document.readyState = "loading";
  page.run(scriptText("color-scheme"));
  page.window.dispatch("load");
  assert.deepEqual(page.posts.qelColorScheme, []);
  const { root } = page.layout();
  page.mutate(page.document, null);
  page.document.readyState = "complete";
  root.computed.colorScheme = "dark";
  page.mutate(root, "class");
  assert.deepEqual(page.posts.qelColorScheme, ["dark"]);
});
