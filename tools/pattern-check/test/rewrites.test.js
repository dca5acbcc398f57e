'use strict';
// Each pattern rewritten so that its automaton reads each text one way finds what it found before: on
// texts made of both patterns' words and of quotes, escapes and keys, ICU finds the same matches with
// the same groups with the pattern as it was (rewrites.jsonl) and as the scrubber compiles it now.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { rng, textsFor, icuMatches, listedPatterns } = require('../texts');

// Texts that the drawn ones reach seldom: names whole, with a secret word spelled as the engine folds it,
// and what a name may not end with.
const FIXED = ['LIMiTpwdpwdpa\u00dfwd', 'db_pa\u00dfword', 'a\u00dfb_password', 'SE\u1e9eION-ID', 'db_password_i\u00dfues',
  'xpasswordcounts', 'api_key_state', 'paßword=\"x token=\"s3cret\" y\"', 'password="a\\"b" c', "secret='x' token='y",
  'cookie: a=b; password=\\\\\\"v\\\\\\"', 'password=""', "password=''", 'password=\\"\\"',
  // Keys about as long as a key may be (129 characters), with the secret word at their end.
  ...[123, 124, 125].map((n) => `${'x'.repeat(n)}token=abcd1234 ${'x'.repeat(n)}TOKEN=\\\\\\"abcd1234\\\\\\"`)];

const rewrites = fs.readFileSync(path.join(__dirname, 'rewrites.jsonl'), 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));

test('every rewritten pattern matches as it did', () => {
  const seed = Number(process.env.PATTERN_CHECK_SEED || Date.now() % 1000000007);
  console.log(`seed ${seed} (PATTERN_CHECK_SEED reproduces it)`);
  const next = rng(seed);
  const now = new Map(listedPatterns().map((p) => [p.name, p]));
  const cases = [];
  for (const { name, ignoreCase, before } of rewrites) {
    const current = now.get(name);
    assert.ok(current, `the scrubber no longer compiles ${name}`);
    assert.strictEqual(current.ignoreCase, ignoreCase, name);
    assert.notStrictEqual(current.source, before, `${name} is as it was: its row is no longer a rewrite`);
    for (const t of [...FIXED, ...textsFor([before, current.source], 300, next)]) cases.push({ name, before, after: current.source, ignoreCase, t });
  }
  const found = icuMatches(cases.flatMap((c) => [[c.before, c.ignoreCase, c.t], [c.after, c.ignoreCase, c.t]]), true);
  let compared = 0;
  cases.forEach((c, k) => {
    const [before, after] = [found[2 * k], found[2 * k + 1]];
    if (before === null) return;
    assert.deepStrictEqual(after, before, `${c.name} on ${JSON.stringify(c.t)}`);
    compared++;
  });
  assert.ok(compared > cases.length / 2, 'ICU failed most searches');
});
