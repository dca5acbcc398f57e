"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { makePage, scriptText } = require("./fake-dom.js");

function started() {
  const page = makePage();
  page.layout();
  page.run(scriptText("error-capture", "qelApp"));
  return page;
}

test("posts app.ready on the first load only", () => {
  const page = started();
  page.window.dispatch("load");
  page.window.dispatch("load");
  assert.deepEqual(page.posts.qelApp, [{ type: "post", method: "app.ready", params: {} }]);
});

test("reports errors, rejections and console errors as app.error posts", () => {
  const page = started();
  const boom = new Error("boom");
  boom.stack = "Error: boom\n    at f";
  page.window.dispatch("error", { message: "Uncaught Error: boom", error: boom });
  page.window.dispatch("error", { message: "", error: null });
  page.window.dispatch("unhandledrejection", { reason: "plain text" });
  page.window.dispatch("unhandledrejection", { reason: { code: 7 } });
  page.window.dispatch("unhandledrejection", { reason: null });
  page.evaluate('console.error("a", 1, {b: 2})');
  assert.deepEqual(page.posts.qelApp.map((p) => p.params), [
    { kind: "error", message: "Uncaught Error: boom", stack: "Error: boom\n    at f" },
    { kind: "error", message: "Script error" },
    { kind: "unhandledrejection", message: "plain text" },
    { kind: "unhandledrejection", message: '{"code":7}' },
    { kind: "unhandledrejection", message: "null" },
    { kind: "console", message: 'a 1 {"b":2}' },
  ]);
  assert.equal(JSON.stringify(page.originalConsoleErrors), JSON.stringify([["a", 1, { b: 2 }]]), "the console still writes");
});

test("cuts texts in UTF-16 units and stops after 200 reports", () => {
  const page = started();
  const long = new Error("x");
  long.stack = "s".repeat(20000);
  page.window.dispatch("error", { message: "m".repeat(5000), error: long });
  const first = page.posts.qelApp[0].params;
  assert.equal(first.message.length, 4000);
  assert.equal(first.stack.length, 16000);
  for (let i = 0; i < 250; i++) page.evaluate(`console.error("n${i}")`);
  assert.equal(page.posts.qelApp.length, 200);
  assert.equal(page.originalConsoleErrors.length, 250);
});

test("does nothing without its handler and survives failing posts", () => {
  const page = makePage();
  page.layout();
  delete page.window.webkit.messageHandlers.qelApp;
  page.run(scriptText("error-capture", "qelApp"));
  page.window.dispatch("load");
  assert.equal(page.posts.qelApp.length, 0);

  const failing = makePage();
  failing.layout();
  failing.window.webkit.messageHandlers.qelApp.postMessage = () => { throw new Error("gone"); };
  failing.run(scriptText("error-capture", "qelApp"));
  failing.window.dispatch("error", { message: "x" });
  failing.window.webkit.messageHandlers.qelApp.postMessage = () => Promise.reject(new Error("no"));
  failing.window.dispatch("error", { message: "y" });
});
