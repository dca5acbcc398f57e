"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { makePage, scriptText } = require("./fake-dom.js");

function started(width = 800) {
  const page = makePage();
  const parts = page.layout(width);
  return { page, ...parts };
}
function run(page) {
  page.run(scriptText("drag-regions", "qelApp"));
}
function lastRects(page) {
  const posts = page.posts.qelApp.filter((p) => p.method === "window.dragRegions");
  return posts.length ? posts.at(-1).params.rects : undefined;
}
function element(page, parent, tag, rect, attrs = {}, computed = {}) {
  const el = new page.Element(tag, attrs);
  el.rect = rect;
  Object.assign(el.computed, computed);
  return parent.append(el);
}

test("an empty strip is one region", () => {
  const { page } = started(800);
  run(page);
  page.frame();
  assert.deepEqual(lastRects(page), [{ x: 0, y: 0, width: 800, height: 52 }]);
  assert.equal(page.posts.qelApp[0].type, "post");
});

test("a button cuts four pieces in order", () => {
  const { page, body } = started(500);
  element(page, body, "button", { left: 100, top: 10, width: 40, height: 30 });
  run(page);
  page.frame();
  assert.deepEqual(lastRects(page), [
    { x: 0, y: 0, width: 500, height: 10 },
    { x: 0, y: 40, width: 500, height: 12 },
    { x: 0, y: 10, width: 100, height: 30 },
    { x: 140, y: 10, width: 360, height: 30 },
  ]);
});

test("fixed children of the body: holes unless #root or not hit-testable", () => {
  const { page, body } = started(300);
  element(page, body, "div", { left: 0, top: 0, width: 300, height: 600 }, { id: "root" }, { position: "fixed" });
  element(page, body, "div", { left: 0, top: 0, width: 300, height: 60 }, {}, { position: "fixed", pointerEvents: "none" });
  run(page);
  page.frame();
  assert.deepEqual(lastRects(page), [{ x: 0, y: 0, width: 300, height: 52 }]);

  const covered = started(300);
  element(covered.page, covered.body, "header", { left: 0, top: 0, width: 300, height: 60 }, {}, { position: "fixed" });
  run(covered.page);
  covered.page.frame();
  assert.deepEqual(lastRects(covered.page), []);
});

test("a button clipped away by a hidden-overflow ancestor makes no hole", () => {
  const { page, body } = started(400);
  const clip = element(page, body, "div", { left: 0, top: 100, width: 400, height: 50 }, {}, { overflowY: "hidden" });
  element(page, clip, "button", { left: 10, top: 10, width: 30, height: 30 });
  element(page, body, "span", { left: 50, top: 5, width: 20, height: 20 }, { "data-no-drag": "" });
  element(page, body, "div", { left: 90, top: 5, width: 20, height: 20 }, { contenteditable: "false" });
  run(page);
  page.frame();
  assert.deepEqual(lastRects(page), [
    { x: 0, y: 0, width: 400, height: 5 },
    { x: 0, y: 25, width: 400, height: 27 },
    { x: 0, y: 5, width: 50, height: 20 },
    { x: 70, y: 5, width: 330, height: 20 },
  ]);
});

test("more than 64 pieces keep the 64 largest", () => {
  const { page, body } = started(2000);
  for (let i = 0; i < 40; i++) element(page, body, "button", { left: 10 + i * 45, top: 10 + (i % 3), width: 5 + (i % 7), height: 20 });
  run(page);
  page.frame();
  const rects = lastRects(page);
  assert.equal(rects.length, 64);
  const areas = rects.map((r) => r.width * r.height);
  assert.deepEqual(areas, [...areas].sort((a, b) => b - a));
});

test("measures at most once per 100 ms, posts changes only, and resets on page events", () => {
  const { page, body } = started(600);
  run(page);
  assert.equal(page.frame(), 1);
  const posted = () => page.posts.qelApp.length;
  assert.equal(posted(), 1);
  const button = element(page, body, "button", { left: 0, top: 0, width: 10, height: 10 });
  for (let i = 0; i < 5; i++) page.mutate(button, "class");
  assert.equal(page.pendingFrames(), 0, "inside 100 ms nothing runs yet");
  page.advance(99);
  assert.equal(page.pendingFrames(), 0);
  page.advance(1);
  assert.equal(page.frame(), 1, "one measurement after the 100 ms");
  assert.equal(posted(), 2);

  // A change wholly below the strip measures nothing.
  const below = element(page, body, "div", { left: 0, top: 300, width: 50, height: 50 });
  page.advance(200);
  page.mutate(below, "class");
  page.frame();
  assert.equal(posted(), 2);

  // An unchanged result is not posted again; pageshow posts it again; pagehide posts [].
  page.window.dispatch("resize");
  page.frame();
  assert.equal(posted(), 2);
  page.advance(200);
  page.window.dispatch("pageshow", { persisted: true });
  page.frame();
  assert.equal(posted(), 3);
  page.window.dispatch("pagehide");
  assert.deepEqual(lastRects(page), []);
});

test("the 257th changed node turns the run into a full measurement", () => {
  const { page, body } = started(600);
  run(page);
  page.frame();
  page.advance(500);
  const nodes = [];
  for (let i = 0; i < 257; i++) nodes.push(element(page, body, "div", { left: 0, top: 400, width: 5, height: 5 }));
  for (const n of nodes.slice(0, 256)) page.mutate(n, "class");
  page.frame();  // all below the strip: nothing measured
  assert.equal(page.posts.qelApp.length, 1);
  for (const n of nodes.slice(0, 256)) page.mutate(n, "class");
  element(page, body, "button", { left: 5, top: 5, width: 10, height: 10 });
  page.mutate(nodes[256], "class");  // the 257th: a full measurement, which finds the button
  page.advance(200);
  page.frame();
  assert.equal(page.posts.qelApp.length, 2);
});

test("does nothing without its handler", () => {
  const { page } = started();
  delete page.window.webkit.messageHandlers.qelApp;
  run(page);
  assert.equal(page.frame(), 0);
});
