/*
 * Builds the scripts that run inside a page: one applies the window state, one reports the page's
 * color scheme, and one reports which parts of the title bar strip can drag the window. The two
 * reporting scripts are templates whose marks, such as @HANDLER@, are replaced with string
 * literals or a number before use. Both stop at once when their message handler is absent, and
 * both remember the last value sent so that unchanged results are not posted again. The window
 * state script posts nothing; it wraps the shared applyWindowState body and retries until that
 * body reports success.
 */
#include "UserApps/UserAppPageScripts.h"

#include "platform/json/Writer.h"

namespace qel::UserAppPageScripts {

namespace {

// Returns the text as a quoted JSON string, which is also a JavaScript string literal, so quotes
// or backslashes in a value cannot end the literal early. Callers must not add quotation marks of
// their own.
std::string literal(std::string_view text) {
    std::string out;
    json::appendQuoted(out, text, json::Slash::escaped);
    return out;
}

// The computed color-scheme is split into words. "dark" alone gives dark, "light dark" follows the
// system's media query, and "normal" or an empty value gives light. Nothing is reported while the
// document is loading. Later changes are noticed through class, style and data- attributes of the
// root element, the media query and the page events. If the root does not exist yet, an observer
// on the document waits for it. A page restored from the back-forward cache keeps its variables,
// so the last value is cleared there to make the script post again.
constexpr std::string_view kColorScheme = R"JS((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  var media = window.matchMedia("(prefers-color-scheme: dark)");
  var last = null;
  function report() {
    var root = document.documentElement;
    if (!root || document.readyState === "loading") return;
    var value = String(window.getComputedStyle(root).getPropertyValue("color-scheme") || "");
    var offered = value.split(" ");
    var dark = offered.indexOf("dark") >= 0 && (offered.indexOf("light") < 0 || media.matches);
    var scheme = dark ? "dark" : "light";
    if (scheme === last) return;
    last = scheme;
    try {
      var result = handler.postMessage(scheme);
      if (result && typeof result.then === "function") result.then(undefined, function () {});
    } catch (e) {}
  }
  function watch(root) {
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var name = records[i].attributeName || "";
        if (name === "class" || name === "style" || name.indexOf("data-") === 0) {
          report();
          return;
        }
      }
    }).observe(root, { attributes: true });
  }
  if (document.documentElement) {
    watch(document.documentElement);
  } else {
    var waiting = new MutationObserver(function () {
      if (!document.documentElement) return;
      waiting.disconnect();
      watch(document.documentElement);
    });
    waiting.observe(document, { childList: true });
  }
  if (typeof media.addEventListener === "function") media.addEventListener("change", report);
  else if (typeof media.addListener === "function") media.addListener(report);
  window.addEventListener("DOMContentLoaded", report);
  window.addEventListener("load", report);
  window.addEventListener("pageshow", function (event) {
    if (!event || !event.persisted) return;
    last = null;
    report();
  });
})();
)JS";

// The draggable area starts as a strip across the page, and every visible control or positioned
// child of the body that overlaps it is cut out. Each cut leaves up to four rectangles that do not
// overlap: from an 800 by 40 strip, a 50 by 20 button at x 100, y 10 leaves 800 by 10 above and
// below, 100 by 20 on the left and 650 by 20 on the right. Controls are first clipped by ancestors
// whose overflow is not visible. Beyond 64 rectangles only the largest are kept, so the rest
// merely cannot drag.
constexpr std::string_view kDragRegions = R"JS((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  var STRIP = @STRIP@;
  var MAX_RECTS = 64;
  var INTERVAL_MS = 100;
  var MAX_CHANGED = 256;
  var NO_DRAG = [
    "button", "a[href]", "input", "textarea", "select", "summary", "label",
    '[role="button"]', '[role="tab"]', '[role="combobox"]', '[role="switch"]', '[role="checkbox"]',
    '[role="radio"]', '[role="menuitem"]', '[role="slider"]',
    '[contenteditable]:not([contenteditable="false"])', "[data-no-drag]"
  ].join(",");

  // Our own references: page code that replaces any of these later does not reach us.
  var apply = Reflect.apply;
  var postFn = handler.postMessage;
  var ElementType = window.Element;
  var Observer = window.MutationObserver;
  var Resizer = window.ResizeObserver;
  var getRect = ElementType.prototype.getBoundingClientRect;
  var queryAll = Document.prototype.querySelectorAll;
  var byId = Document.prototype.getElementById;
  var computed = window.getComputedStyle;
  var frame = window.requestAnimationFrame;
  var timer = window.setTimeout;
  var listen = EventTarget.prototype.addEventListener;
  var clock = performance;
  var clockNow = performance.now;
  var stringify = JSON.stringify;
  var SetType = Set;

  function now() { return apply(clockNow, clock, []); }
  function style(el) { return apply(computed, window, [el]); }
  function on(target, type, fn, options) { apply(listen, target, [type, fn, options]); }
  function hasArea(r) { return r.width > 0 && r.height > 0; }
  function box(el) {
    var b = apply(getRect, el, []);
    return { x: b.left, y: b.top, width: b.width, height: b.height };
  }
  function intersect(a, b) {
    var x = Math.max(a.x, b.x);
    var y = Math.max(a.y, b.y);
    var r = { x: x, y: y, width: Math.min(a.x + a.width, b.x + b.width) - x,
              height: Math.min(a.y + a.height, b.y + b.height) - y };
    return hasArea(r) ? r : null;
  }
  function subtract(rect, hole) {
    var cut = intersect(rect, hole);
    if (!cut) return [rect];
    var pieces = [
      { x: rect.x, y: rect.y, width: rect.width, height: cut.y - rect.y },
      { x: rect.x, y: cut.y + cut.height, width: rect.width, height: rect.y + rect.height - (cut.y + cut.height) },
      { x: rect.x, y: cut.y, width: cut.x - rect.x, height: cut.height },
      { x: cut.x + cut.width, y: cut.y, width: rect.x + rect.width - (cut.x + cut.width), height: cut.height }
    ];
    var out = [];
    for (var i = 0; i < pieces.length; i++) if (hasArea(pieces[i])) out.push(pieces[i]);
    return out;
  }
  function shown(el) {
    var part = box(el);
    var body = document.body;
    var root = document.documentElement;
    for (var node = el.parentElement; node && node !== body && node !== root; node = node.parentElement) {
      var s = style(node);
      if (s.overflowX !== "visible" || s.overflowY !== "visible") {
        part = intersect(part, box(node));
        if (!part) return null;
      }
    }
    return part;
  }
  function measure() {
    var root = document.documentElement;
    var strip = { x: 0, y: 0, width: root ? root.clientWidth : 0, height: STRIP };
    var holes = [];
    var collected = [];
    var matches = apply(queryAll, document, [NO_DRAG]);
    for (var i = 0; i < matches.length; i++) {
      var el = matches[i];
      if (!intersect(box(el), strip)) continue;
      var part = shown(el);
      if (!part || !intersect(part, strip)) continue;
      holes.push(part);
      collected.push(el);
    }
    var body = document.body;
    var children = body ? body.children : [];
    for (var j = 0; j < children.length; j++) {
      var child = children[j];
      if (child.id === "root") continue;
      var s = style(child);
      if (s.pointerEvents === "none") continue;
      if (s.position !== "fixed" && s.position !== "absolute") continue;
      var b = box(child);
      if (!intersect(b, strip)) continue;
      holes.push(b);
      collected.push(child);
    }
    var regions = hasArea(strip) ? [strip] : [];
    for (var h = 0; h < holes.length; h++) {
      var next = [];
      for (var k = 0; k < regions.length; k++) {
        var pieces = subtract(regions[k], holes[h]);
        for (var p = 0; p < pieces.length; p++) next.push(pieces[p]);
      }
      regions = next;
    }
    if (regions.length > MAX_RECTS) {
      regions.sort(function (a, b) { return b.width * b.height - a.width * a.height; });
      regions = regions.slice(0, MAX_RECTS);
    }
    return { regions: regions, collected: collected };
  }

  var lastSent = null;
  var pending = false;
  var lastRun = -Infinity;
  var full = true;
  var watched = [];
  var changed = new SetType();
  var resizer = null;

  function send(rects) {
    try {
      var result = apply(postFn, handler, [{ type: "post", method: "window.dragRegions", params: { rects: rects } }]);
      if (result && typeof result.then === "function") result.then(undefined, function () {});
    } catch (e) {}
  }
  function affects(node) {
    var el = node instanceof ElementType ? node : node ? node.parentElement : null;
    if (!el || !el.isConnected) return true;
    if (el === document.documentElement || el === document.body) return true;
    var r = apply(getRect, el, []);
    return r.width === 0 || r.height === 0 || r.top < STRIP;
  }
  function note(node) {
    if (full) {
      schedule();
    } else if (changed.size >= MAX_CHANGED) {
      refresh();
    } else {
      changed.add(node);
      schedule();
    }
  }
  function refresh() {
    full = true;
    changed.clear();
    schedule();
  }
  function schedule() {
    if (pending) return;
    pending = true;
    var wait = lastRun + INTERVAL_MS - now();
    if (wait > 0) apply(timer, window, [function () { apply(frame, window, [run]); }, wait]);
    else apply(frame, window, [run]);
  }
  function sameSet(a, b) {
    if (a.length !== b.length) return false;
    var seen = new SetType(b);
    for (var i = 0; i < a.length; i++) if (!seen.has(a[i])) return false;
    return true;
  }
  function watch(elements) {
    if (!Resizer || sameSet(elements, watched)) return;
    if (resizer) resizer.disconnect();
    resizer = new Resizer(function () { refresh(); });
    for (var i = 0; i < elements.length; i++) resizer.observe(elements[i]);
    watched = elements;
  }
  function run() {
    pending = false;
    var relevant = full;
    if (!relevant) changed.forEach(function (node) { if (!relevant && affects(node)) relevant = true; });
    full = false;
    changed.clear();
    if (!relevant) return;
    try {
      lastRun = now();
      var measured = measure();
      watch(measured.collected);
      var text = apply(stringify, JSON, [measured.regions]);
      if (text === lastSent) return;
      lastSent = text;
      send(measured.regions);
    } catch (e) {}
  }

  new Observer(function (records) {
    for (var i = 0; i < records.length; i++) note(records[i].target);
  }).observe(document, {
    subtree: true, childList: true, characterData: true, attributes: true,
    attributeFilter: ["class", "style", "hidden", "open", "role", "href", "contenteditable", "data-state", "data-no-drag"]
  });
  on(window, "resize", refresh);
  on(window, "DOMContentLoaded", refresh);
  ["scroll", "load", "transitionend", "animationend"].forEach(function (type) {
    on(window, type, function (event) { note(event.target); }, { capture: true, passive: true });
  });
  if (document.fonts && typeof document.fonts.addEventListener === "function") on(document.fonts, "loadingdone", refresh);
  on(window, "pageshow", function () { lastSent = null; refresh(); });
  on(window, "pagehide", function () { lastSent = null; send([]); });
  refresh();
})();
)JS";

// Replaces every occurrence of the mark. The mark must not be empty, because an empty one would
// match at every position and the loop would not end.
std::string replaced(std::string_view text, std::string_view mark, std::string_view with) {
    std::string out(text);
    // The search resumes after the inserted text, so a replacement that itself contains the mark
    // is not expanded again. In "a@X@b" with "12" for "@X@", the match at 1 gives "a12b" and the
    // search goes on at 3.
    for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + with.size())) {
        out.replace(at, mark.size(), with);
    }
    return out;
}

}  // namespace

// The applyWindowState text is the body of a function with the parameters active and reduce, and
// it must return a true value once it has done its work. If the first attempt fails, an observer
// on the document's direct children tries again, for example when the root element appears, and
// disconnects after the first success.
std::string windowState(bool active, bool reduceTransparency) {
    // Both flags reach the script as the strings "true" and "false", not as booleans. In
    // JavaScript the string "false" counts as true, so the body has to compare or copy the text
    // rather than test it. The line break after the body keeps a trailing line comment in it from
    // swallowing the closing brace.
    return "(function () {\n"
           "  var apply = function (active, reduce) {\n" +
           std::string(applyWindowState) +
           "\n  };\n"
           "  var active = " +
           literal(active ? "true" : "false") + ";\n  var reduce = " + literal(reduceTransparency ? "true" : "false") +
           ";\n"
           "  if (apply(active, reduce)) return;\n"
           "  var observer = new MutationObserver(function () {\n"
           "    if (apply(active, reduce)) observer.disconnect();\n"
           "  });\n"
           "  observer.observe(document, { childList: true });\n"
           "})();\n";
}

const std::string& colorScheme() {
    // The handler name is fixed, so the text is built on the first call and the returned reference
    // stays valid from then on. dragRegions takes its name as an argument and so returns a new
    // string each time.
    static const std::string text = replaced(kColorScheme, "@HANDLER@", literal(colorSchemeHandler));
    return text;
}

// The finished script measures at most about every 100 ms, in an animation frame. Between runs it
// collects changed nodes and skips measuring if none of them can touch the strip; past 256 nodes
// it gives up sorting them and measures in full. Detached nodes and those without area count as
// relevant, since their removal or hiding may have freed space. Hiding the page sends an empty
// list, and showing it clears the last value so that the regions are sent again.
std::string dragRegions(std::string_view messageHandler) {
    // The handler name goes in first, and the second pass also scans it, so a name must not
    // contain @STRIP@. The height is inserted as a bare number because the script does arithmetic
    // with it, while the name needs quotation marks.
    return replaced(replaced(kDragRegions, "@HANDLER@", literal(messageHandler)), "@STRIP@",
                    std::to_string(titleBarHeight));
}

}  // namespace qel::UserAppPageScripts
