'use strict';
// The translation reads as ICU does: on a table of ICU's own forms and on every scrubber pattern, with
// texts made of each pattern's words and of the characters where ICU and JavaScript differ, the
// translated pattern finds exactly the ranges ICU finds (asked of `scrubber-patterns match`).

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const { translate } = require('../translate');

const tool = process.env.SCRUBBER_PATTERNS;

// What ICU finds for each [pattern, ignoreCase, text]: an array of [start, end], or null when ICU fails.
function icuMatches(cases) {
  const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
  const input = cases.map(([p, ci, t]) => `${ci ? 'i' : '-'}\t${hex(p)}\t${hex(t)}`).join('\n') + '\n';
  const out = execFileSync(tool, ['match'], { input, encoding: 'utf8', maxBuffer: 256 << 20 }).split('\n');
  return cases.map((_, k) => {
    const line = out[k];
    if (line === 'failed') return null;
    assert.ok(line.startsWith('ok'), `ICU answered ${line} for ${JSON.stringify(cases[k])}`);
    return line.split(' ').slice(1).map((r) => r.split('-').map(Number));
  });
}

function jsMatches(translated, text) {
  return [...text.matchAll(new RegExp(translated, 'gu'))].map((m) => [m.index, m.index + m[0].length]);
}

function compare(cases) {
  const icu = icuMatches(cases);
  const translations = new Map();
  let compared = 0;
  cases.forEach(([p, ci, t], k) => {
    if (icu[k] === null) return;
    const key = `${ci}\u0000${p}`;
    if (!translations.has(key)) translations.set(key, translate(p, ci));
    assert.deepStrictEqual(jsMatches(translations.get(key), t), icu[k],
      `pattern ${JSON.stringify(p)}${ci ? ' (letter case ignored)' : ''} as ${translations.get(key)} on ${JSON.stringify(t)}`);
    compared++;
  });
  return compared;
}

// Characters where the two engines' defaults part: line ends ICU's "." and "$" know, white space each
// reads differently, letters that fold to ASCII ones, marks, word characters of other scripts.
const SPECIAL = ['\n', '\r', '\r\n', '\u000b', '\u000c', '\u0085', '\u2028', '\u2029', '\u00a0', '\ufeff', '\u3000', '\u017f', '\u212a',
  '\u00e9', 'e\u0301', ' \u0301', '\u0663', '\u200d', '_', '\t', ' ', '\u{1F600}', '\u00df', 'ss'];
const PUNCTUATION = '=:"\'\\/?#@&%;,.<>()[]{}|*+-~`!$^'.split('');

function rng(seed) {
  let x = BigInt(seed) || 1n;
  return (n) => {
    x ^= (x << 13n) & 0xffffffffffffffffn; x ^= x >> 7n; x ^= (x << 17n) & 0xffffffffffffffffn;
    return Number(x % BigInt(n));
  };
}

function textsFor(pattern, count, next) {
  const words = [...new Set(pattern.match(/[A-Za-z]{2,}/g) || [])];
  const pieces = [...words, ...SPECIAL, ...PUNCTUATION, 'Hq7Zx2Wv9KLm4Pq8', 'a', 'Z', '0', '9', '<redacted>', '<user>', '\\n', 'https://', 'eyJ'];
  const texts = [];
  for (let i = 0; i < count; i++) {
    let t = '';
    for (let n = next(30); n > 0; n--) {
      let piece = pieces[next(pieces.length)];
      if (next(3) === 0) piece = [...piece].map((c) => (next(2) ? c.toUpperCase() : c.toLowerCase())).join('');
      if (next(8) === 0) piece = piece.replace(/s/g, '\u017f').replace(/k/g, '\u212a');
      t += next(4) === 0 ? piece.repeat(1 + next(20)) : piece;
    }
    texts.push(t);
  }
  return texts;
}

test('ICU forms the translation writes anew', () => {
  const rows = [
    ['(?>a|ab)c', false, ['abc', 'ac', 'aabc']],
    ['a*+a', false, ['aaa', 'a', '']],
    ['(?:ab|a)++b', false, ['ababb', 'abab']],
    ['x[ \\t]{1,3}+ ', false, ['x    ', 'x \t  ']],
    ['(\\\\{1,8})users\\1', false, ['\\\\users\\\\', '\\users\\\\']],
    ['(?i)Token', false, ['TOKEN', 'to\u212aen', 'tokeN']],
    ['(?i)pa(?-i:ss)', false, ['PAss', 'PASS', 'pa\u017f\u017f']],
    ['(?i:us)er', false, ['USer', 'USER', 'u\u017fer']],
    ['[^A-Za-z\\s]+', true, ['a\u017f1\u00a0x', '\ufeff\u000b\u0085']],
    ['\\bword\\b', false, ['a word.', 'sword', 'word\u0301', '\u00e9word', '_word', 'word\u0663']],
    ['.+', false, ['a\u000bb\u0085c\u2028d\re\nf']],
    ['end$', false, ['end', 'end\n', 'end\r\n', 'end\u2028', 'end\n\n', 'the end\u0085']],
    ['[\\s]+|\\S+', false, ['a\u000b\u00a0\ufeff b\u3000']],
    ['a\\-\\ \\#\\&\\~b', false, ['a- #&~b']],
    ['\\x41\\u00e9', false, ['A\u00e9']],
    ['(a)(?=(?>b+))b\\1', false, ['abba', 'aba']],
    ['[a-f0-9]{32}', true, ['ABCDEF0123456789abcdef0123456789', 'abcdef0123456789abcdef012345678g']],
    ['x{2,}?y|z{0,3}?', false, ['xxxy', 'zz']],
    ['(?i)(?<![A-Za-z0-9_])secret', false, ['SECRET', 'xsecret', '\u017fecret']],
  ];
  const cases = [];
  for (const [p, ci, texts] of rows) for (const t of texts) cases.push([p, ci, t]);
  assert.ok(compare(cases) > 0);
});

test('every scrubber pattern, on texts of its words', () => {
  const seed = Number(process.env.PATTERN_CHECK_SEED || Date.now() % 1000000007);
  console.log(`seed ${seed} (PATTERN_CHECK_SEED reproduces it)`);
  const next = rng(seed);
  const listed = execFileSync(tool, [], { encoding: 'utf8' }).split('\n').filter(Boolean).map((l) => l.split('\t'));
  const cases = [];
  for (const [, ci, hex] of listed) {
    const source = Buffer.from(hex, 'hex').toString('utf8');
    for (const t of textsFor(source, 150, next)) cases.push([source, ci === 'i', t]);
  }
  assert.ok(compare(cases) > cases.length / 2, 'ICU failed most searches');
});
