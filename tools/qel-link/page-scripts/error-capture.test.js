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

test("a value that is neither JSON nor text is reported as a placeholder and the console still writes", () => {
  const page = started();
  page.evaluate("globalThis.circular = Object.create(null); circular.self = circular;");
  page.evaluate(
    "globalThis.hostile = { toJSON() { throw new Error('no json'); }, toString() { throw new Error('no text'); } };",
  );
  for (const name of ["circular", "hostile"]) {
    assert.doesNotThrow(() => page.evaluate(`console.error("seen", ${name})`), name);
    assert.doesNotThrow(() => page.evaluate(`console.error(${name})`), name);
  }
  page.window.dispatch("unhandledrejection", { reason: page.evaluate("circular") });
  page.window.dispatch("unhandledrejection", { reason: page.evaluate("hostile") });
  page.window.dispatch("error", { message: page.evaluate("hostile"), error: page.evaluate("hostile") });

  const messages = page.posts.qelApp.map((p) => p.params);
  assert.equal(messages.length, 7);
  for (const params of messages) {
    assert.equal(typeof params.message, "string");
    assert.ok(params.message.length > 0);
  }
  const placeholder = messages[1].message;
  assert.notEqual(placeholder, "");
  assert.deepEqual(
    messages.map((p) => p.kind),
    ["console", "console", "console", "console", "unhandledrejection", "unhandledrejection", "error"],
  );
  assert.equal(messages[0].message, "seen " + placeholder);
  assert.equal(messages[2].message, "seen " + placeholder);
  assert.equal(messages[3].message, placeholder);
  assert.equal(messages[4].message, placeholder);
  assert.equal(messages[5].message, placeholder);
  assert.equal(page.originalConsoleErrors.length, 4, "the page's own console.error ran every time");
  assert.equal(page.originalConsoleErrors[1][0], page.evaluate("circular"), "with the same arguments");
});

test("getters that throw on events and errors do not reach the page", () => {
  const page = started();
  const trap = page.evaluate(
    "({ get message() { throw new Error('m'); }, get stack() { throw new Error('s'); }, get reason() { throw new Error('r'); }, get error() { throw new Error('e'); } })",
  );
  // Handed to the listeners as they are: the fake's dispatch would copy, and so call, the getters.
  const deliver = (type, event) => {
    for (const l of page.window.listeners.filter((l) => l.type === type)) l.fn(event);
  };
  assert.doesNotThrow(() => deliver("error", trap));
  assert.doesNotThrow(() => deliver("unhandledrejection", trap));
  assert.doesNotThrow(() => deliver("unhandledrejection", { reason: trap }));
  const stackIsObject = new Error("odd");
  stackIsObject.stack = { lines: 2 };
  assert.doesNotThrow(() => page.evaluate("console.error")(stackIsObject));
  const kinds = page.posts.qelApp.map((p) => p.params.kind);
  assert.deepEqual(kinds, ["error", "unhandledrejection", "unhandledrejection", "console"]);
  assert.equal(page.posts.qelApp[0].params.message, "Script error");
  for (const p of page.posts.qelApp) assert.equal(typeof p.params.message, "string");
});
