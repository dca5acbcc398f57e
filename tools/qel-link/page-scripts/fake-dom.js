// A small fake page for the user-app scripts: elements with boxes and computed styles, a document,
// message handlers that record posts, observers, animation frames and timers on a manual clock,
// matchMedia and window events. Enough for the scripts' own calls, nothing more.
"use strict";

const { execFileSync } = require("node:child_process");
const vm = require("node:vm");

function scriptText(name, ...args) {
  const link = process.env.QEL_LINK;
  if (!link) throw new Error("QEL_LINK must name the qel-link program");
  return execFileSync(link, ["script", name, ...args], { encoding: "utf8" });
}

class FakeEventTarget {
  constructor() {
    this.listeners = [];
  }
  addEventListener(type, fn, options) {
    this.listeners.push({ type, fn, once: !!(options && options.once) });
  }
  removeEventListener(type, fn) {
    this.listeners = this.listeners.filter((l) => l.type !== type || l.fn !== fn);
  }
  dispatch(type, event = {}) {
    for (const l of [...this.listeners]) {
      if (l.type !== type) continue;
      if (l.once) this.removeEventListener(type, l.fn);
      l.fn({ type, ...event });
    }
  }
}

function makePage() {
  const clock = { now: 0 };
  const timers = [];
  let frames = [];
  const mutationObservers = [];
  const resizeObservers = [];
  const posts = { qelApp: [], qelColorScheme: [] };

  class Element {
    constructor(tag, attrs = {}) {
      this.tagName = tag.toUpperCase();
      this.attributes = { ...attrs };
      this.dataset = {};
      this.children = [];
      this.parentElement = null;
      this.parentNode = null;
      this.nodeType = 1;
      this.rect = { left: 0, top: 0, width: 0, height: 0 };
      this.computed = { overflowX: "visible", overflowY: "visible", pointerEvents: "auto", position: "static", colorScheme: "normal" };
      this.clientWidth = 0;
    }
    get id() {
      return this.attributes.id || "";
    }
    append(child) {
      child.parentElement = this;
      child.parentNode = this;
      this.children.push(child);
      return child;
    }
    remove() {
      if (!this.parentElement) return;
      this.parentElement.children = this.parentElement.children.filter((c) => c !== this);
      this.parentElement = null;
      this.parentNode = null;
    }
    get isConnected() {
      let n = this;
      while (n.parentElement) n = n.parentElement;
      return n === page.document.documentElement;
    }
    getBoundingClientRect() {
      const r = this.rect;
      return { left: r.left, top: r.top, width: r.width, height: r.height, x: r.left, y: r.top };
    }
    hasAttribute(name) {
      return Object.prototype.hasOwnProperty.call(this.attributes, name);
    }
    matchesOne(sel) {
      let m;
      if ((m = /^([a-z]+)$/.exec(sel))) return this.tagName === m[1].toUpperCase();
      if ((m = /^([a-z]+)\[([a-z-]+)\]$/.exec(sel))) return this.tagName === m[1].toUpperCase() && this.hasAttribute(m[2]);
      if ((m = /^\[([a-z-]+)="([^"]*)"\]$/.exec(sel))) return this.attributes[m[1]] === m[2];
      if ((m = /^\[([a-z-]+)\]:not\(\[([a-z-]+)="([^"]*)"\]\)$/.exec(sel))) {
        return this.hasAttribute(m[1]) && this.attributes[m[2]] !== m[3];
      }
      if ((m = /^\[([a-z-]+)\]$/.exec(sel))) return this.hasAttribute(m[1]);
      throw new Error("the fake DOM does not know the selector " + sel);
    }
    matches(list) {
      return list.split(",").some((s) => this.matchesOne(s.trim()));
    }
  }

  class Document extends FakeEventTarget {
    constructor() {
      super();
      this.documentElement = null;
      this.body = null;
      this.readyState = "complete";
      this.nodeType = 9;
      this.fonts = new FakeEventTarget();
    }
    querySelectorAll(list) {
      const out = [];
      const walk = (el) => {
        if (el.matches(list)) out.push(el);
        el.children.forEach(walk);
      };
      if (this.documentElement) walk(this.documentElement);
      return out;
    }
    getElementById(id) {
      return this.querySelectorAll("[id]").find((e) => e.id === id) || null;
    }
  }

  class MutationObserver {
    constructor(fn) {
      this.fn = fn;
      this.targets = [];
      mutationObservers.push(this);
    }
    observe(target, options) {
      this.targets.push({ target, options });
    }
    disconnect() {
      this.targets = [];
    }
  }

  class ResizeObserver {
    constructor(fn) {
      this.fn = fn;
      this.observed = [];
      resizeObservers.push(this);
    }
    observe(el) {
      this.observed.push(el);
    }
    disconnect() {
      this.observed = [];
    }
  }

  const media = { matches: false, listeners: [], addEventListener(type, fn) { this.listeners.push(fn); } };
  const window = new FakeEventTarget();
  const originalConsoleErrors = [];
  Object.assign(window, {
    Element,
    Document,
    EventTarget: FakeEventTarget,
    MutationObserver,
    ResizeObserver,
    Reflect,
    JSON,
    Math,
    Set,
    String,
    Error,
    Array,
    Object,
    Number,
    Infinity,
    performance: { now: () => clock.now },
    requestAnimationFrame: (fn) => frames.push(fn),
    setTimeout: (fn, ms) => timers.push({ at: clock.now + ms, fn }),
    getComputedStyle: (el) => ({
      ...el.computed,
      getPropertyValue: (name) => (name === "color-scheme" ? el.computed.colorScheme : ""),
    }),
    matchMedia: () => media,
    console: { error: (...args) => originalConsoleErrors.push(args) },
    webkit: {
      messageHandlers: {
        qelApp: { postMessage: (m) => { posts.qelApp.push(JSON.parse(JSON.stringify(m))); return Promise.resolve(); } },
        qelColorScheme: { postMessage: (m) => { posts.qelColorScheme.push(m); return Promise.resolve(); } },
      },
    },
  });
  window.window = window;
  const document = new Document();
  window.document = document;
  const context = vm.createContext(window);

  const page = {
    window,
    document,
    Element,
    media,
    posts,
    clock,
    originalConsoleErrors,
    mutationObservers,
    resizeObservers,
    run(text) {
      vm.runInContext(text, context);
    },
    evaluate(text) {
      return vm.runInContext(text, context);
    },
    // A root element and a body, each as wide as the window.
    layout(width = 800) {
      const root = new Element("html");
      root.clientWidth = width;
      root.rect = { left: 0, top: 0, width, height: 600 };
      const body = root.append(new Element("body"));
      body.rect = { left: 0, top: 0, width, height: 600 };
      document.documentElement = root;
      document.body = body;
      return { root, body };
    },
    // Runs due timers and one round of animation frames.
    advance(ms) {
      clock.now += ms;
      for (const t of timers.filter((t) => t.at <= clock.now)) {
        timers.splice(timers.indexOf(t), 1);
        t.fn();
      }
    },
    frame() {
      const due = frames;
      frames = [];
      due.forEach((fn) => fn(clock.now));
      return due.length;
    },
    pendingFrames: () => frames.length,
    mutate(target, attributeName) {
      for (const o of mutationObservers) {
        if (o.targets.length) o.fn([{ target, attributeName }]);
      }
    },
  };
  return page;
}

module.exports = { makePage, scriptText };
