'use strict';
// ICU pattern syntax, as the scrubber writes it, translated into a JavaScript pattern (flag "u") with the
// same matches, for an analyzer that reads JavaScript's syntax. What JavaScript lacks is written in what
// it has:
//   (?>X)                 (?=(X))\N          an atomic group: a look-ahead takes X once, a back-reference
//   X*+ X++ X?+ X{n,m}+   (?=(X*))\N ...     consumes what it took, and nothing of it is given back
//   (?i) (?i:X) (?-i:X)   each letter as the class of its cases (s also ſ, k also the Kelvin sign), in
//                         literals and classes; \p{...} classes hold every case already
//   \s \S                 \p{White_Space} and its complement (ICU's white space)
//   \d \w \b              \p{Nd}, ICU's word characters, a boundary between them and the rest (marks
//                         that extend a character and format characters passed over, as ICU does)
//   .                     any character but ICU's line ends
//   $                     the end, or before a final line end (ICU without multi-line)
//   \e \a, "\#" and the like   the character itself, written as a code point
// Capture groups added for atomic parts shift the groups after them: back-references are numbered anew.
// Anything else ICU reads differently (\Q...\E, \x{...}, named groups, other flags) is refused loudly.

const LINE_ENDS = '\\n\\v\\f\\r\\u{85}\\u{2028}\\u{2029}';
const WHITE = '\\p{White_Space}';
const WORD = '\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u{200C}\\u{200D}';
const EXTENDING = '\\p{Grapheme_Extend}\\p{Cf}';
const SYNTAX = new Set('^$\\.*+?()[]{}|/'.split(''));

class Unsupported extends Error {}

function codePointEscape(cp) {
  if ((cp >= 0x30 && cp <= 0x39) || (cp >= 0x41 && cp <= 0x5a) || (cp >= 0x61 && cp <= 0x7a)) return String.fromCodePoint(cp);
  return '\\u{' + cp.toString(16).toUpperCase() + '}';
}

// The code points a letter matches when letter case is ignored (ICU's simple case folding of ASCII).
function casesOf(cp) {
  const c = String.fromCodePoint(cp);
  const lower = c.toLowerCase(), upper = c.toUpperCase();
  if (!/^[a-z]$/.test(lower) || !/^[A-Z]$/.test(upper)) {
    if (cp === 0x17f || cp === 0x212a) return [cp, ...(cp === 0x17f ? [0x73, 0x53] : [0x6b, 0x4b])];
    if (cp > 0x7f && c.toLowerCase() !== c.toUpperCase()) throw new Unsupported(`a letter outside ASCII with its case ignored: U+${cp.toString(16)}`);
    return [cp];
  }
  const out = [lower.codePointAt(0), upper.codePointAt(0)];
  if (lower === 's') out.push(0x17f);
  if (lower === 'k') out.push(0x212a);
  return out;
}

class Parser {
  constructor(source) {
    this.s = source;
    this.i = 0;
    this.groups = 0;
  }
  peek(n = 0) { return this.s[this.i + n]; }
  eat(text) {
    if (this.s.startsWith(text, this.i)) { this.i += text.length; return true; }
    return false;
  }
  fail(what) { throw new Unsupported(`${what} at ${this.i} of ${JSON.stringify(this.s)}`); }

  // alternatives until ")" or the end; `flags.ci` may change inside ("(?i)" holds to the group's end)
  parseAlternation(flags) {
    const alts = [this.parseSequence(flags)];
    while (this.eat('|')) alts.push(this.parseSequence(flags));
    return { t: 'alt', alts };
  }
  parseSequence(flags) {
    const items = [];
    while (this.i < this.s.length && this.peek() !== '|' && this.peek() !== ')') {
      if (this.s.startsWith('(?i)', this.i) || this.s.startsWith('(?-i)', this.i)) {
        flags.ci = this.s[this.i + 2] === 'i';
        this.i += flags.ci ? 4 : 5;
        continue;
      }
      const atom = this.parseAtom(flags);
      items.push(this.parseQuantifier(atom));
    }
    return { t: 'seq', items };
  }
  parseQuantifier(atom) {
    let min, max;
    const c = this.peek();
    if (c === '*') { min = 0; max = Infinity; this.i++; }
    else if (c === '+') { min = 1; max = Infinity; this.i++; }
    else if (c === '?') { min = 0; max = 1; this.i++; }
    else if (c === '{') {
      const m = /^\{(\d+)(,(\d*))?\}/.exec(this.s.slice(this.i));
      if (!m) this.fail('a "{" that is no count');
      min = Number(m[1]);
      max = m[2] === undefined ? min : (m[3] === '' ? Infinity : Number(m[3]));
      this.i += m[0].length;
    } else return atom;
    let mode = 'greedy';
    if (this.eat('?')) mode = 'lazy';
    else if (this.eat('+')) mode = 'possessive';
    if (atom.t === 'look') this.fail('a quantified look-around');
    const rep = { t: 'rep', atom, min, max, mode };
    if (/[*+?{]/.test(this.peek() || '')) this.fail('a quantifier after a quantifier');
    return rep;
  }
  parseAtom(flags) {
    const c = this.peek();
    if (c === '(') return this.parseGroup(flags);
    if (c === '[') return this.parseClass(flags);
    if (c === '\\') return this.parseEscape(flags);
    if (c === '.') { this.i++; return { t: 'raw', text: `[^${LINE_ENDS}]` }; }
    if (c === '^') { this.i++; return { t: 'raw', text: '^' }; }
    if (c === '$') { this.i++; return { t: 'raw', text: `(?=(?:\\r\\n|[${LINE_ENDS}])?(?![^]))` }; }
    if (c === '*' || c === '+' || c === '?' || c === '{') this.fail('a quantifier with nothing before it');
    const cp = this.s.codePointAt(this.i);
    this.i += cp > 0xffff ? 2 : 1;
    return { t: 'char', cp, ci: flags.ci };
  }
  parseGroup(flags) {
    this.i++;
    const inner = { ci: flags.ci };
    let kind;
    if (this.eat('?:')) kind = 'plain';
    else if (this.eat('?>')) kind = 'atomic';
    else if (this.eat('?=')) kind = '(?=';
    else if (this.eat('?!')) kind = '(?!';
    else if (this.eat('?<=')) kind = '(?<=';
    else if (this.eat('?<!')) kind = '(?<!';
    else if (this.eat('?i:')) { kind = 'plain'; inner.ci = true; }
    else if (this.eat('?-i:')) { kind = 'plain'; inner.ci = false; }
    else if (this.peek() === '?') this.fail('a group form the translation does not know');
    else kind = 'capture';
    const number = kind === 'capture' ? ++this.groups : 0;
    const body = this.parseAlternation(inner);
    if (!this.eat(')')) this.fail('a group without its ")"');
    if (kind === 'capture') return { t: 'capture', number, body };
    if (kind === 'plain') return { t: 'group', body };
    if (kind === 'atomic') return { t: 'atomic', body };
    return { t: 'look', open: kind, body };
  }
  parseEscape(flags, inClass = false) {
    this.i++;
    const c = this.peek();
    if (c === undefined) this.fail('a "\\" at the end');
    this.i++;
    const simple = { n: 0x0a, r: 0x0d, t: 0x09, f: 0x0c, e: 0x1b, a: 0x07 };
    if (c in simple) return { t: 'char', cp: simple[c], ci: false };
    if (c === 's') return inClass ? { t: 'set', text: WHITE } : { t: 'raw', text: `[${WHITE}]` };
    if (c === 'S') return inClass ? { t: 'notset', text: WHITE } : { t: 'raw', text: `[^${WHITE}]` };
    if (c === 'd') return inClass ? { t: 'set', text: '\\p{Nd}' } : { t: 'raw', text: '\\p{Nd}' };
    if (c === 'w') return inClass ? { t: 'set', text: WORD } : { t: 'raw', text: `[${WORD}]` };
    if (c === 'b' && !inClass) {
      // ICU's boundary passes over marks that extend a character and format characters: none stands at
      // one, and the character before is the last one that is neither.
      const before = `(?![${EXTENDING}])[${WORD}][${EXTENDING}]*`;
      return { t: 'raw', text: `(?![${EXTENDING}])(?:(?<=${before})(?![${WORD}])|(?<!${before})(?=[${WORD}]))` };
    }
    if (c === 'p' || c === 'P') {
      const m = /^\{([A-Za-z_]+)\}/.exec(this.s.slice(this.i));
      if (!m || !/^(L|M|N|Nd|Z|Zs|Pc|Alphabetic)$/.test(m[1])) this.fail('a property the translation does not know');
      this.i += m[0].length;
      const text = `\\${c}{${m[1]}}`;
      return inClass ? { t: 'set', text } : { t: 'raw', text };
    }
    if (c === 'x') {
      const m = /^[0-9A-Fa-f]{2}/.exec(this.s.slice(this.i));
      if (!m) this.fail('a "\\x" without two digits');
      this.i += 2;
      return { t: 'char', cp: parseInt(m[0], 16), ci: flags.ci };
    }
    if (c === 'u') {
      const m = /^[0-9A-Fa-f]{4}/.exec(this.s.slice(this.i));
      if (!m) this.fail('a "\\u" without four digits');
      this.i += 4;
      return { t: 'char', cp: parseInt(m[0], 16), ci: flags.ci };
    }
    if (/[1-9]/.test(c) && !inClass) {
      let digits = c;
      // ICU takes as many digits as name a group that exists.
      while (/[0-9]/.test(this.peek() || '') && Number(digits + this.peek()) <= this.groups) digits += this.s[this.i++];
      if (Number(digits) > this.groups) this.fail('a back-reference to a group not yet open');
      return { t: 'backref', number: Number(digits), ci: flags.ci };
    }
    if (/[A-Za-z0-9]/.test(c)) this.fail(`the escape "\\${c}"`);
    return { t: 'char', cp: c.codePointAt(0), ci: flags.ci };
  }
  parseClass(flags) {
    this.i++;
    const negated = this.eat('^');
    const items = [];
    let first = true;
    while (true) {
      const c = this.peek();
      if (c === undefined) this.fail('a class without its "]"');
      if (c === ']' && !first) { this.i++; break; }
      if (c === '[' || (c === '&' && this.peek(1) === '&') || (c === '-' && this.peek(1) === '-')) this.fail('a class operation');
      first = false;
      const lo = this.classAtom(flags);
      if (lo.t === 'char' && this.peek() === '-' && this.peek(1) !== ']' && this.peek(1) !== undefined) {
        this.i++;
        const hi = this.classAtom(flags);
        if (hi.t !== 'char' || hi.cp < lo.cp) this.fail('a range the translation does not know');
        items.push({ lo: lo.cp, hi: hi.cp });
      } else if (lo.t === 'char') {
        items.push({ lo: lo.cp, hi: lo.cp });
      } else {
        items.push(lo);
      }
    }
    return { t: 'class', negated, items, ci: flags.ci };
  }
  classAtom(flags) {
    if (this.peek() === '\\') return this.parseEscape(flags, true);
    const cp = this.s.codePointAt(this.i);
    this.i += cp > 0xffff ? 2 : 1;
    return { t: 'char', cp, ci: flags.ci };
  }
}

// Whether what a node matches may hold a letter.
function mayHoldLetters(node) {
  switch (node.t) {
    case 'char': return casesOf(node.cp).length > 1;
    case 'class': return node.negated || node.items.some((it) => it.t === 'set' || it.t === 'notset' || (it.hi >= 0x41 && it.lo <= 0x7a) || it.hi > 0x7f);
    case 'raw': case 'backref': return true;
    case 'rep': return mayHoldLetters(node.atom);
    case 'look': return false;
    case 'seq': return node.items.some(mayHoldLetters);
    case 'alt': return node.alts.some(mayHoldLetters);
    default: return mayHoldLetters(node.body);
  }
}

class Emitter {
  constructor() {
    this.count = 0;
    this.numbers = new Map();  // ICU group number -> JavaScript group number
    this.lettered = new Map(); // ICU group number -> may hold letters
    this.behind = 0;
  }
  emit(node) {
    switch (node.t) {
      case 'alt': return node.alts.map((a) => this.emit(a)).join('|');
      case 'seq': return node.items.map((n) => this.emit(n)).join('');
      case 'raw': return node.text;
      case 'char': {
        const cps = node.ci ? casesOf(node.cp) : [node.cp];
        if (cps.length > 1) return '[' + cps.map(codePointEscape).join('') + ']';
        const c = String.fromCodePoint(node.cp);
        if (SYNTAX.has(c)) return '\\' + c;
        return codePointEscape(node.cp);
      }
      case 'class': {
        // A complemented set inside a class ("[\\S,]"), which JavaScript's classes cannot hold: the class
        // as an alternative of the complement and the rest, or, negated, the set less the rest.
        const complements = node.items.filter((it) => it.t === 'notset');
        if (complements.length > 0) {
          if (complements.length > 1 || complements[0].text !== WHITE) throw new Unsupported('a class of several complemented sets');
          const rest = { ...node, negated: false, items: node.items.filter((it) => it.t !== 'notset') };
          const restText = rest.items.length > 0 ? this.emit(rest) : null;
          if (!node.negated) return restText ? `(?:[^${WHITE}]|${restText})` : `[^${WHITE}]`;
          return restText ? `(?:(?!${restText})[${WHITE}])` : `[${WHITE}]`;
        }
        let inside = '';
        for (const it of node.items) {
          if (it.t === 'set') { inside += it.text; continue; }
          inside += codePointEscape(it.lo) + (it.hi > it.lo ? '-' + codePointEscape(it.hi) : '');
          if (node.ci) {
            for (let cp = it.lo; cp <= Math.min(it.hi, 0x7f); cp++) {
              for (const other of casesOf(cp)) if (other < it.lo || other > it.hi) inside += codePointEscape(other);
            }
            if (it.hi > 0x7f) {
              for (const cp of [0x17f, 0x212a]) if (cp >= it.lo && cp <= it.hi) inside += casesOf(cp).map(codePointEscape).join('');
              if (it.hi >= 0xc0 && !(it.lo >= 0x80 && it.hi <= 0x9f)) throw new Unsupported('a range of letters outside ASCII with letter case ignored');
            }
          }
        }
        return '[' + (node.negated ? '^' : '') + inside + ']';
      }
      case 'group': return '(?:' + this.emit(node.body) + ')';
      case 'capture': {
        const n = ++this.count;
        this.numbers.set(node.number, n);
        this.lettered.set(node.number, mayHoldLetters(node.body));
        return '(' + this.emit(node.body) + ')';
      }
      case 'backref': {
        if (!this.numbers.has(node.number)) throw new Unsupported('a back-reference before its group');
        if (node.ci && this.lettered.get(node.number)) throw new Unsupported('a back-reference to letters with letter case ignored');
        return '\\' + this.numbers.get(node.number) + '(?:)';
      }
      case 'look': {
        if (node.open.startsWith('(?<')) this.behind++;
        const out = node.open + this.emit(node.body) + ')';
        if (node.open.startsWith('(?<')) this.behind--;
        return out;
      }
      case 'atomic': return this.atomic(() => this.emit(node.body));
      case 'rep': {
        const q = node.max === Infinity ? (node.min === 0 ? '*' : node.min === 1 ? '+' : `{${node.min},}`)
          : node.min === 0 && node.max === 1 ? '?' : node.min === node.max ? `{${node.min}}` : `{${node.min},${node.max}}`;
        if (node.mode === 'possessive') return this.atomic(() => this.quantifiable(node.atom) + q);
        return this.quantifiable(node.atom) + q + (node.mode === 'lazy' ? '?' : '');
      }
    }
    throw new Unsupported(`a node ${node.t}`);
  }
  // An atom as a quantifier can follow it.
  quantifiable(atom) {
    const text = this.emit(atom);
    return ['char', 'class', 'group', 'capture'].includes(atom.t) ? text : '(?:' + text + ')';
  }
  atomic(body) {
    if (this.behind > 0) throw new Unsupported('an atomic part inside a look-behind');
    const n = ++this.count;
    return `(?=(${body()}))\\${n}(?:)`;
  }
}

// The JavaScript pattern (flags "u") that matches what the ICU pattern matches; throws Unsupported
// for syntax it cannot translate exactly.
function translate(source, ignoreCase = false) {
  const parser = new Parser(source);
  const tree = parser.parseAlternation({ ci: ignoreCase });
  if (parser.i !== source.length) parser.fail('a ")" with no group');
  const emitter = new Emitter();
  const out = emitter.emit(tree);
  new RegExp(out, 'u');  // throws on a translation JavaScript does not read
  return out;
}

// Each look-around's and atomic part's body as a pattern of its own (JavaScript, flags "u"; the pattern
// tries it at the place it stands, up to its first match), with what kind of part it is. Only bodies
// free of back-references (those atomic parts become, and those to a group outside them) are given: the
// analyzer's automata judge them whole, and at once; the rest is left to the whole pattern's check,
// which fuzzes.
function parts(source, ignoreCase = false) {
  const parser = new Parser(source);
  const tree = parser.parseAlternation({ ci: ignoreCase });
  const found = [];
  const visit = (node) => {
    if (!node || typeof node !== 'object') return;
    if (node.t === 'look' || node.t === 'atomic' || (node.t === 'rep' && node.mode === 'possessive')) {
      const body = node.t === 'rep' ? { ...node, mode: 'greedy' } : node.body;
      try {
        const emitter = new Emitter();
        const out = emitter.emit(body);
        new RegExp(out, 'u');
        if (/\\[1-9]/.test(out.replace(/\\\\/g, ''))) throw new Unsupported('a part with a back-reference');
        found.push({ kind: node.t === 'look' ? node.open.replace('(?', 'look-around ') : node.t === 'atomic' ? 'atomic part' : 'possessive part', translated: out });
      } catch (e) {
        if (!(e instanceof Unsupported)) throw e;
      }
    }
    for (const key of ['alts', 'items']) if (Array.isArray(node[key])) node[key].forEach(visit);
    if (node.body) visit(node.body);
    if (node.atom) visit(node.atom);
  };
  visit(tree);
  return found;
}

module.exports = { translate, parts, Unsupported };
