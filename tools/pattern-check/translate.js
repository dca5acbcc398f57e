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
//   (?i) literal strings  ICU folds a run of two literal characters or more in full: "ss" is also "ß"
//                         (and "ẞ"), "st" also "ﬅ" and "ﬆ", "ff", "fi", "fl", "ffi", "ffl" their
//                         ligatures, where the folded letters lie inside the run
// Capture groups added for atomic parts shift the groups after them: back-references are numbered anew.
// Anything else ICU reads differently (\Q...\E, \x{...}, named groups, other flags) is refused loudly.
//
// `reading` writes the same pattern as one an automaton can judge, with every path the engine may try
// and more: an atomic group or possessive loop as a plain one (the engine gives up paths that reading
// keeps), a count of more than 16 (or of more than a character) as no bound, a least count of more
// than one before no bound as one ("[a-z]{8,}" as "[a-z]+": the same runs and shorter ones, in one
// state), a back-reference as the group it names, and a look-around of bounded length as nothing, for it
// costs a constant where it is tried. A look-ahead that may read without bound is read as what it reads,
// in a path that ends there, beside the path that goes on: what it costs at every place it is tried is
// then the automaton's to count. A look-behind that every path of the pattern starts with is read as the
// text it asks for, taken before the match: a search then starts a try only where the engine's does (one
// place later), so a run that the look-behind lets start only at its first character reads as the
// engine reads it.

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

// ICU's full case folding of the characters whose folding is more than one ASCII letter: with letter case
// ignored, a literal run of the pattern matches them where it holds their letters.
const FULL_FOLDS = [[0xdf, 'ss'], [0x1e9e, 'ss'], [0xfb00, 'ff'], [0xfb01, 'fi'], [0xfb02, 'fl'], [0xfb03, 'ffi'], [0xfb04, 'ffl'],
  [0xfb05, 'st'], [0xfb06, 'st']];

// A pattern's literal characters as ICU compiles them: a run of two or more, letter case ignored, is one
// string it folds in full ("ab+" is the run "a" and "b+": a quantifier takes the last character alone).
function literalStrings(items) {
  const out = [];
  let run = [];
  const flush = () => {
    if (run.length >= 2) out.push({ t: 'string', cps: run.map((n) => n.cp) });
    else out.push(...run);
    run = [];
  };
  for (const item of items) {
    if (item.t === 'char' && item.ci) { run.push(item); continue; }
    flush();
    out.push(item);
  }
  flush();
  return out;
}

// A case-folded literal run as the text's characters may spell it: each folded letter as itself, or
// a character whose full folding is that letter and the next ones.
function foldedRun(cps) {
  let folded = '';
  for (const cp of cps) {
    const full = FULL_FOLDS.find(([c]) => c === cp);
    if (full) { folded += full[1]; continue; }
    const ascii = casesOf(cp).find((c) => c >= 0x61 && c <= 0x7a);
    folded += String.fromCodePoint(ascii === undefined ? cp : ascii);
  }
  return [...folded];
}

class Parser {
  constructor(source) {
    this.s = source;
    this.i = 0;
    this.groups = 0;
    this.groupNodes = new Map();  // ICU group number -> its node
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
    return { t: 'seq', items: literalStrings(items) };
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
    if (c === '^') { this.i++; return { t: 'start' }; }
    if (c === '$') { this.i++; return { t: 'end' }; }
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
    if (kind === 'capture') {
      const node = { t: 'capture', number, body };
      this.groupNodes.set(number, node);
      return node;
    }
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
    if (c === 'b' && !inClass) return { t: 'boundary' };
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
    case 'string': return node.cps.some((cp) => casesOf(cp).length > 1 || FULL_FOLDS.some(([c]) => c === cp));
    case 'class': return node.negated || node.items.some((it) => it.t === 'set' || it.t === 'notset' || (it.hi >= 0x41 && it.lo <= 0x7a) || it.hi > 0x7f);
    case 'raw': case 'backref': return true;
    case 'rep': return mayHoldLetters(node.atom);
    case 'look': case 'start': case 'end': case 'boundary': return false;
    case 'seq': return node.items.some(mayHoldLetters);
    case 'alt': return node.alts.some(mayHoldLetters);
    default: return mayHoldLetters(node.body);
  }
}

// The most characters a node may read from where it is tried, forward or back (Infinity when unbounded).
// A boundary reads the characters on either side (ICU passes over marks only behind a place that is no
// mark itself, each run of them once: a constant a place, taken over the text).
function reach(node, groups) {
  switch (node.t) {
    case 'char': case 'class': case 'raw': return 1;
    case 'string': return node.cps.length;
    case 'start': return 0;
    case 'end': return 3;
    case 'boundary': return 2;
    case 'backref': return reach(groups.get(node.number).body, groups);
    case 'rep': {
      const one = reach(node.atom, groups);
      return one === 0 ? 0 : node.max * one;
    }
    case 'seq': return node.items.reduce((sum, n) => sum + reach(n, groups), 0);
    case 'alt': return Math.max(...node.alts.map((n) => reach(n, groups)));
    default: return reach(node.body, groups);
  }
}

// The longest count a reading keeps as it is.
const kLongestCount = 16;

class Emitter {
  // `reading`: the automaton's reading (see the top) rather than the exact translation; `groups`: the
  // parser's groups by number, for a back-reference read as its group.
  constructor(reading = false, groups = new Map()) {
    this.reading = reading;
    this.groups = groups;
    this.count = 0;
    this.numbers = new Map();  // ICU group number -> JavaScript group number
    this.lettered = new Map(); // ICU group number -> may hold letters
    this.behind = 0;
    this.folding = 0;          // inside a back-reference's group read with letter case ignored
  }
  // A node where every path of the pattern starts (only look-behinds and zero-width nodes before it).
  emitFirst(node) {
    if (!this.reading) return this.emit(node);
    switch (node.t) {
      case 'alt': return node.alts.map((a) => this.emitFirst(a)).join('|');
      case 'group': return '(?:' + this.emitFirst(node.body) + ')';
      case 'seq': {
        let out = '';
        let first = true;
        for (const item of reachable(node.items)) {
          out += first ? this.emitFirst(item) : this.emit(item);
          if (!['look', 'start', 'boundary'].includes(item.t) && !(item.t === 'group' && reach(item, this.groups) === 0)) first = false;
          if (item.t === 'look' && item.open.startsWith('(?<')) first = false;
        }
        return out;
      }
      case 'look': {
        if (!node.open.startsWith('(?<')) return this.emit(node);
        if (node.open === '(?<=') return '(?:' + this.emit(node.body) + ')';
        // A look-behind that refuses one class: the search takes a character outside it, or starts at
        // the text's start. Any other that refuses is read as nothing.
        const only = node.body.t === 'alt' && node.body.alts.length === 1 && node.body.alts[0].items.length === 1 ? node.body.alts[0].items[0] : null;
        if (only && (only.t === 'class' || only.t === 'char') && !(only.t === 'class' && only.items.some((it) => it.t === 'notset'))) {
          const text = this.emit(only.t === 'char' ? { t: 'class', negated: false, items: [{ lo: only.cp, hi: only.cp }], ci: only.ci } : only);
          return `(?:^|${text.startsWith('[^') ? '[' + text.slice(2) : '[^' + text.slice(1)})`;
        }
        return this.emit(node);
      }
      default: return this.emit(node);
    }
  }
  emit(node) {
    switch (node.t) {
      case 'alt': return node.alts.map((a) => this.emit(a)).join('|');
      case 'seq': return reachable(node.items).map((n) => this.emit(n)).join('');
      case 'raw': return node.text;
      case 'start': return '^';
      case 'end': return this.reading ? `(?:\\r\\n|[${LINE_ENDS}])?$` : `(?=(?:\\r\\n|[${LINE_ENDS}])?(?![^]))`;
      case 'boundary': {
        if (this.reading) return '';
        // ICU's boundary passes over marks that extend a character and format characters: none stands at
        // one, and the character before is the last one that is neither.
        const before = `(?![${EXTENDING}])[${WORD}][${EXTENDING}]*`;
        return `(?![${EXTENDING}])(?:(?<=${before})(?![${WORD}])|(?<!${before})(?=[${WORD}]))`;
      }
      case 'char': {
        const cps = node.ci || this.folding ? casesOf(node.cp) : [node.cp];
        if (cps.length > 1) return '[' + cps.map(codePointEscape).join('') + ']';
        const c = String.fromCodePoint(node.cp);
        if (SYNTAX.has(c)) return '\\' + c;
        return codePointEscape(node.cp);
      }
      case 'string': return this.folded(foldedRun(node.cps), 0);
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
          if (node.ci || this.folding) {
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
        if (this.reading) return '(?:' + this.emit(node.body) + ')';
        const n = ++this.count;
        this.numbers.set(node.number, n);
        this.lettered.set(node.number, mayHoldLetters(node.body));
        return '(' + this.emit(node.body) + ')';
      }
      case 'backref': {
        if (this.reading) {
          // What the group took, read as what it may take (in either case when the reference ignores it).
          if (node.ci) this.folding++;
          const out = '(?:' + this.emit(this.groups.get(node.number).body) + ')';
          if (node.ci) this.folding--;
          return out;
        }
        if (!this.numbers.has(node.number)) throw new Unsupported('a back-reference before its group');
        if (node.ci && this.lettered.get(node.number)) throw new Unsupported('a back-reference to letters with letter case ignored');
        return '\\' + this.numbers.get(node.number) + '(?:)';
      }
      case 'look': {
        if (this.reading) {
          // A look-behind reads a bounded stretch (ICU refuses any other). A look-ahead that reads
          // without bound costs what it reads where it is tried: its body, in a path that ends there
          // ("[]" matches nothing), beside the path that goes on.
          this.tainted = true;
          if (node.open.startsWith('(?<') || reach(node.body, this.groups) !== Infinity) return '';
          return `(?:${this.emit(node.body)}[]|)`;
        }
        if (node.open.startsWith('(?<')) this.behind++;
        const out = node.open + this.emit(node.body) + ')';
        if (node.open.startsWith('(?<')) this.behind--;
        return out;
      }
      case 'atomic': return this.reading ? '(?:' + this.emit(node.body) + ')' : this.atomic(() => this.emit(node.body));
      case 'dead': return '(?:' + this.emit(node.body) + ')[]';
      case 'rep': {
        // A long count, or a count of more than a character, is read as no bound: more paths, and an
        // automaton of a few states, not hundreds.
        const single = ['char', 'class', 'raw'].includes(node.atom.t);
        if (this.reading && node.max !== Infinity && (node.max > kLongestCount || (!single && node.max > 1))) node = { ...node, max: Infinity };
        if (this.reading && node.max === Infinity && node.min > 1) node = { ...node, min: 1 };
        const q = node.max === Infinity ? (node.min === 0 ? '*' : node.min === 1 ? '+' : `{${node.min},}`)
          : node.min === 0 && node.max === 1 ? '?' : node.min === node.max ? `{${node.min}}` : `{${node.min},${node.max}}`;
        if (node.mode === 'possessive' && !this.reading) return this.atomic(() => this.quantifiable(node.atom) + q);
        return this.quantifiable(node.atom) + q + (node.mode === 'lazy' ? '?' : '');
      }
    }
    throw new Unsupported(`a node ${node.t}`);
  }
  // A folded literal run from its `at`th letter: each letter as its cases, or a character that folds to
  // it and the letters after it.
  folded(letters, at) {
    if (at === letters.length) return '';
    const options = [this.emit({ t: 'char', cp: letters[at].codePointAt(0), ci: true }) + this.folded(letters, at + 1)];
    const rest = letters.slice(at).join('');
    for (const fold of [...new Set(FULL_FOLDS.map(([, f]) => f))]) {
      if (!rest.startsWith(fold)) continue;
      const chars = FULL_FOLDS.filter(([, f]) => f === fold).map(([c]) => codePointEscape(c)).join('');
      options.push(`[${chars}]` + this.folded(letters, at + fold.length));
    }
    return options.length === 1 ? options[0] : '(?:' + options.join('|') + ')';
  }
  // A look-around's body, written back as the exact translation reads it (for messages).
  source(node) { return new Emitter(false, this.groups).emit(node.body); }
  // An atom as a quantifier can follow it.
  quantifiable(atom) {
    const text = this.emit(atom);
    if (atom.t === 'string' && !text.startsWith('(?:')) return '(?:' + text + ')';
    return ['char', 'class', 'group', 'capture'].includes(atom.t) && !(this.reading && atom.t === 'capture') ? text : '(?:' + text + ')';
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

// The automaton's reading of the ICU pattern (JavaScript, flags "u"; see the top): every path the engine
// may try is a path of it. Throws Unsupported for syntax the translation does not know.
function reading(source, ignoreCase = false) {
  const parser = new Parser(source);
  const tree = parser.parseAlternation({ ci: ignoreCase });
  if (parser.i !== source.length) parser.fail('a ")" with no group');
  const e = new Emitter(true, parser.groupNodes);
  const out = e.emitFirst(tree) + (process.env.TAINT && e.tainted ? '[]' : '');
  new RegExp(out, 'u');
  return out;
}

// A pattern's reading as pieces, each an automaton small enough for the checker to decide. An
// alternation that stands outside every loop and every look-around is distributed: the engine's paths
// for A(B|C)D at a place are its paths for ABD and its paths for ACD, tried in that order, so at every
// place its work is at most the sum of the pieces' work there, and as neither piece matches at a place
// before the whole does, one search of the whole costs at most one search of each piece from the same
// place: a proof that each piece is linear proves the whole. Inside a loop the choice is made anew at
// every turn, inside a look-around it decides what the look-around sees, and inside an atomic group (or
// a possessive "?+") the engine keeps the first way the group matches, so a piece could match where the
// whole does not: none of them is split.
// Only heavy alternatives (kChoiceWeight atoms or more) get pieces of their own; each piece keeps every
// light one, in its place: a piece without the short alternative that ends a match at once ("$", a
// bare value) would fail, and be searched again, where the whole stops. A look-ahead that may read
// without bound, outside every loop, look-around and atomic group, is such a choice too (its reading is
// a path that reads its body and ends there, or nothing): its piece is the pattern up to it and its
// body, ending there, and the other pieces read it as nothing; the reading's matches are theirs. Those
// look-aheads are split first, then the heaviest choice, and each piece again while it holds more than
// kPieceWeight atoms: the pieces depend on the pattern alone, never on how fast the checker runs.
const kPieceWeight = 60;
const kChoiceWeight = 14;

// Whether a look-around is a look-ahead that may read without bound (which its reading keeps).
function unbounded(node, groups) {
  return !node.open.startsWith('(?<') && reach(node.body, groups) === Infinity;
}

// The atoms a node's reading holds, about the states of its automaton.
function weight(node, groups) {
  switch (node.t) {
    case 'char': case 'class': case 'raw': return 1;
    case 'string': return node.cps.length;
    case 'start': case 'boundary': return 0;
    case 'end': return 2;
    case 'backref': return weight(groups.get(node.number).body, groups);
    case 'look': return unbounded(node, groups) ? weight(node.body, groups) : 0;
    case 'dead': return weight(node.body, groups);
    case 'rep': return weight(node.atom, groups) * (node.max !== Infinity && node.max <= kLongestCount ? Math.max(1, node.max) : 1);
    case 'seq': return reachable(node.items).reduce((sum, n) => sum + weight(n, groups), 0);
    case 'alt': return node.alts.reduce((sum, n) => sum + weight(n, groups), 0);
    default: return weight(node.body, groups);
  }
}

// A sequence's items up to a path that ends (what follows it is never read).
function reachable(items) {
  const end = items.findIndex((n) => n.t === 'dead');
  return end < 0 ? items : items.slice(0, end + 1);
}

// The choices of a tree that may be distributed: alternations outside every loop and look-around with
// two heavy alternatives or more (of kChoiceWeight atoms or more), in the order they come.
function choices(node, groups, out = []) {
  switch (node.t) {
    case 'alt':
      if (node.alts.filter((a) => weight(a, groups) >= kChoiceWeight).length > 1) out.push(node);
      node.alts.forEach((a) => choices(a, groups, out));
      break;
    case 'seq': reachable(node.items).forEach((n) => choices(n, groups, out)); break;
    case 'rep': if (node.max === 1 && node.mode !== 'possessive') choices(node.atom, groups, out); break;
    case 'group': case 'capture': choices(node.body, groups, out); break;
    case 'look': if (unbounded(node, groups) && weight(node, groups) >= kChoiceWeight) out.push(node); break;
    default: break;
  }
  return out;
}

// The tree once for each heavy alternative of `target`, which keeps that one and every light one, in
// their order (the nodes on the way copied, the rest shared).
function distributed(node, target, groups) {
  if (node === target && node.t === 'look') return [{ t: 'dead', body: node.body }, { t: 'seq', items: [] }];
  if (node === target) {
    const heavy = node.alts.filter((a) => weight(a, groups) >= kChoiceWeight);
    return heavy.map((h) => ({ t: 'alt', alts: node.alts.filter((a) => a === h || weight(a, groups) < kChoiceWeight) }));
  }
  const each = (list, key) => {
    for (let i = 0; i < list.length; i++) {
      const variants = distributed(list[i], target, groups);
      if (variants) return variants.map((v) => ({ ...node, [key]: list.map((x, k) => (k === i ? v : x)) }));
    }
    return null;
  };
  switch (node.t) {
    case 'alt': return each(node.alts, 'alts');
    case 'seq': return each(node.items, 'items');
    case 'rep': { const v = distributed(node.atom, target, groups); return v && v.map((atom) => ({ ...node, atom })); }
    case 'group': case 'capture': case 'atomic': { const v = distributed(node.body, target, groups); return v && v.map((body) => ({ ...node, body })); }
    default: return null;
  }
}

function readings(source, ignoreCase = false) {
  const parser = new Parser(source);
  const tree = parser.parseAlternation({ ci: ignoreCase });
  if (parser.i !== source.length) parser.fail('a ")" with no group');
  const out = [];
  const pending = [tree];
  while (pending.length > 0) {
    const piece = pending.shift();
    const open = choices(piece, parser.groupNodes);
    if (weight(piece, parser.groupNodes) > kPieceWeight && open.length > 0) {
      // A look-ahead first, so its piece holds what comes before it and no more.
      const first = open.some((c) => c.t === 'look') ? open.filter((c) => c.t === 'look') : open;
      let largest = first[0];
      for (const c of first) if (weight(c, parser.groupNodes) > weight(largest, parser.groupNodes)) largest = c;
      pending.unshift(...distributed(piece, largest, parser.groupNodes));
      continue;
    }
    const text = new Emitter(true, parser.groupNodes).emitFirst(piece);
    new RegExp(text, 'u');
    if (!out.includes(text)) out.push(text);
  }
  return out;
}

module.exports = { translate, reading, readings, Unsupported };
