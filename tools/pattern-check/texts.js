'use strict';
// Texts for the tests that hold a pattern to ICU: made of the pattern's own words and of the characters
// where engines and readings part, drawn from a seeded generator; and what ICU finds in them (asked of
// `scrubber-patterns`, whose path SCRUBBER_PATTERNS gives).

const assert = require('node:assert');
const { execFileSync } = require('node:child_process');

// Line ends ICU's "." and "$" know, white space each engine reads differently, letters that fold to ASCII
// ones (one to one, and to two or three letters in full), marks, word characters of other scripts.
const SPECIAL = ['\n', '\r', '\r\n', '\u000b', '\u000c', '\u0085', '\u2028', '\u2029', '\u00a0', '\ufeff', '\u3000', '\u017f', '\u212a',
  '\u00e9', 'e\u0301', ' \u0301', '\u0663', '\u200d', '_', '\t', ' ', '\u{1F600}', '\u00df', '\u1e9e', 'ss', '\ufb05', '\ufb06', '\ufb01',
  '\u0130'];
const PUNCTUATION = '=:"\'\\/?#@&%;,.<>()[]{}|*+-~`!$^'.split('');

function rng(seed) {
  let x = BigInt(seed) || 1n;
  return (n) => {
    x ^= (x << 13n) & 0xffffffffffffffffn; x ^= x >> 7n; x ^= (x << 17n) & 0xffffffffffffffffn;
    return Number(x % BigInt(n));
  };
}

// `count` texts of up to 30 pieces: the words of `patterns`, the characters above, and what the
// scrubber's patterns look for around them (quotes escaped once and more, keys, placeholders).
function textsFor(patterns, count, next) {
  const words = [...new Set([].concat(...[].concat(patterns).map((p) => p.match(/[A-Za-z]{2,}/g) || [])))];
  const pieces = [...words, ...SPECIAL, ...PUNCTUATION, 'Hq7Zx2Wv9KLm4Pq8', 'a', 'Z', '0', '9', '<redacted>', '<user>', '\\n', 'https://', 'eyJ',
    '\\"', '\\\\\\"', "\\'", 'password=', 'token: ', '"', '=', ':', ' '];
  const texts = [];
  for (let i = 0; i < count; i++) {
    let t = '';
    for (let n = next(30); n > 0; n--) {
      let piece = pieces[next(pieces.length)];
      if (next(3) === 0) piece = [...piece].map((c) => (next(2) ? c.toUpperCase() : c.toLowerCase())).join('');
      if (next(8) === 0) piece = piece.replace(/s/g, '\u017f').replace(/k/g, '\u212a');
      if (next(8) === 0) piece = piece.replace(/ss/gi, '\u00df').replace(/st/gi, '\ufb06').replace(/fi/gi, '\ufb01');
      t += next(4) === 0 ? piece.repeat(1 + next(20)) : piece;
    }
    texts.push(t);
  }
  return texts;
}

// What ICU finds for each [pattern, ignoreCase, text]: an array of matches, each [start, end] (with
// `groups`, followed by each group's [start, end] or null), or null when ICU fails the search.
function icuMatches(cases, groups = false) {
  const tool = process.env.SCRUBBER_PATTERNS;
  const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
  const input = cases.map(([p, ci, t]) => `${ci ? 'i' : '-'}\t${hex(p)}\t${hex(t)}`).join('\n') + '\n';
  const out = execFileSync(tool, [groups ? 'groups' : 'match'], { input, encoding: 'utf8', maxBuffer: 256 << 20 }).split('\n');
  const range = (r) => (r === '-' ? null : r.split('-').map(Number));
  return cases.map((_, k) => {
    const line = out[k];
    if (line === 'failed') return null;
    assert.ok(line.startsWith('ok'), `ICU answered ${line} for ${JSON.stringify(cases[k])}`);
    return line.split(' ').slice(1).map((m) => (groups ? m.split(',').map(range) : range(m)));
  });
}

// Every pattern the tool prints: { name, ignoreCase, source }.
function listedPatterns() {
  return execFileSync(process.env.SCRUBBER_PATTERNS, [], { encoding: 'utf8' }).split('\n').filter(Boolean).map((l) => {
    const [name, ci, hex] = l.split('\t');
    return { name, ignoreCase: ci === 'i', source: Buffer.from(hex, 'hex').toString('utf8') };
  });
}

module.exports = { rng, textsFor, icuMatches, listedPatterns };
