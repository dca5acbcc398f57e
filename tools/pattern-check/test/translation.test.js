'use strict';
// The translation reads as ICU does: on a table of ICU's own forms and on every scrubber pattern, with
// texts made of each pattern's words and of the characters where ICU and JavaScript differ, the
// translated pattern finds exactly the ranges ICU finds (asked of `scrubber-patterns match`).

const test = require('node:test');
const assert = require('node:assert');
const { translate } = require('../translate');
const { rng, textsFor, icuMatches, listedPatterns } = require('../texts');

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
    // A literal run folded in full: "ß" is "ss", a ligature its letters, where they lie inside the run.
    ['(?i)password', false, ['pa\u00dfword', 'PA\u1e9eWORD', 'pas\u017fword', 'pa\u00df', 'passw\u00dfrd']],
    ['(?i)pa(?:ss|x)word|pas(?:s)w', false, ['pa\u00dfword', 'pa\u00dfw']],
    ['(?i:digest)|(?i:fil)e', false, ['dige\ufb06', 'DIGE\ufb05', '\ufb01le', 'FILE']],
    ['(?i)s|ss+', false, ['\u00df', 'ss']],
    ['password', true, ['pa\u00dfword']],
    ['(?i)id', false, ['\u0130d', 'id']],
  ];
  const cases = [];
  for (const [p, ci, texts] of rows) for (const t of texts) cases.push([p, ci, t]);
  assert.ok(compare(cases) > 0);
});

test('every scrubber pattern, on texts of its words', () => {
  const seed = Number(process.env.PATTERN_CHECK_SEED || Date.now() % 1000000007);
  console.log(`seed ${seed} (PATTERN_CHECK_SEED reproduces it)`);
  const next = rng(seed);
  const cases = [];
  for (const { source, ignoreCase } of listedPatterns()) {
    for (const t of textsFor(source, 150, next)) cases.push([source, ignoreCase, t]);
  }
  assert.ok(compare(cases) > cases.length / 2, 'ICU failed most searches');
});
