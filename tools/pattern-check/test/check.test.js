'use strict';
// The check itself: it proves what an automaton proves and fails the rest, on patterns whose cost is
// known (ICU syntax, as the scrubber writes it).

const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { verdict, loadRecheck } = require('../check');
const { readings } = require('../translate');

const recheck = loadRecheck();

// [pattern, letter case ignored, proven, why]
const CASES = [
  // Unanchored, a run that every place of a long run starts again: about 3 s on 16,000 characters in ICU.
  ['https?://x/[A-Za-z0-9]{15,}[^\\s"]*$', false, false, 'a search that starts a run at each of its places'],
  ['^https?://x/[A-Za-z0-9]{15}(?>[^\\s"]*)$', false, true, 'the same anchored, its run taken once'],
  // An atomic group is read as a plain one: the engine's giving up of paths is no part of the proof.
  ['^(?>[a-z]+|[0-9]+)*;', false, false, 'runs that split two ways, atomic or not'],
  ['^(?:[a-z]+|[0-9]+)*+;', false, false, 'a possessive loop read as a plain one'],
  ['^(?:[a-z]|[0-9])*;', false, true, 'one way through each character'],
  // A back-reference is read as its group.
  ['^(a+)x\\1+;', false, false, 'a group read again under a loop'],
  ['^(\\\\{1,8})users\\1x', false, true, 'a bounded group read again'],
  // A look-around costs what it reads: bounded, it is read as nothing; unbounded, as a path that reads it.
  ['^a(?=[a-z]{1,129}+(?![a-z]))[a-z]+;', false, true, 'a bounded look-ahead'],
  ['^a(?=[a-z]*;)[a-z]+;', false, true, 'a look-ahead that reads to the end, tried once'],
  ['[a-z](?=[a-z]*;)x', false, false, 'a look-ahead that reads to the end, tried at every letter'],
  ['(?<![A-Za-z0-9_-])eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}(?![A-Za-z0-9_-])', false, true,
    'a run that only a refusing look-behind lets start at its first character'],
  ['(?<![A-Za-z])eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}(?![A-Za-z0-9_-])', false, false,
    'a look-behind that lets the run start after each of its digits'],
  // Letter case: a literal run also spelled by a character that folds to two of its letters.
  ['(?i)^pa(?:ss)+word', false, true, 'a folded run still read one way'],
  // Pieces: heavy alternatives outside every loop are proven one by one, and each must be.
  [`^key=(?:${'opening'.repeat(4)}[a-z]*;|${'anotherone'.repeat(4)}[0-9]*;)`, false, true, 'two pieces, each linear'],
  [`^key=(?:${'opening'.repeat(4)}[a-z]*[a-z]*;|${'anotherone'.repeat(4)}[0-9]*;)`, false, false, 'a piece with two runs that split a text'],
  [`^key=(?:${'opening'.repeat(4)}[a-z]*;|${'anotherone'.repeat(4)}(?:[0-9]+|[0-9a-f]+)*;)`, false, false, 'a piece with runs that split two ways under a loop'],
  [`^(?:${'abcdefgh'.repeat(2)}|${'abcdefgh'.repeat(2)})*;${'z'.repeat(50)}`, false, false, 'heavy alternatives under a loop, never split'],
  [`[a-z](?=[a-z]*;${'q'.repeat(14)})x${'y'.repeat(50)}`, false, false, 'a piece that reads to the end from every letter, in its look-ahead'],
  [`^[a-z](?=[a-z]*;${'q'.repeat(14)})x${'y'.repeat(50)}`, false, true, 'a piece that reads to the end once, in its look-ahead'],
];

test('a reading splits into pieces only outside loops, look-arounds and atomic parts, keeping the light alternatives', () => {
  const heavy = (w) => w.repeat(16);
  assert.deepStrictEqual(readings(`^(?:${heavy('a')}|${heavy('b')}|c$)x${'y'.repeat(40)}`),
    [`^(?:${heavy('a')}|c(?:\\r\\n|[\\n\\v\\f\\r\\u{85}\\u{2028}\\u{2029}])?$)x${'y'.repeat(40)}`,
      `^(?:${heavy('b')}|c(?:\\r\\n|[\\n\\v\\f\\r\\u{85}\\u{2028}\\u{2029}])?$)x${'y'.repeat(40)}`]);
  for (const whole of [`^(?:${heavy('a')}|${heavy('b')})+${'y'.repeat(40)}`,
    `^(?>${heavy('a')}|${heavy('a')}b)${'y'.repeat(40)}`, `^(?:${heavy('a')}|${heavy('a')}b)?+${'y'.repeat(40)}`]) {
    assert.strictEqual(readings(whole).length, 1, whole);
  }
  // A look-ahead that may read without bound is a piece of its own, ending there; the others read it as
  // nothing.
  assert.deepStrictEqual(readings(`^a(?=[a-z]*;${'q'.repeat(14)})b${'y'.repeat(50)}`),
    [`^a(?:[a-z]*\\u{3B}${'q'.repeat(14)})[]`, `^ab${'y'.repeat(50)}`]);
  assert.deepStrictEqual(readings(`^(?=(?:${heavy('a')}|${heavy('b')})*;)${'y'.repeat(40)}`),
    [`^(?:(?:${heavy('a')}|${heavy('b')})*\\u{3B})[]`, `^${'y'.repeat(40)}`]);
  // The table's cases of pieces are split, so a piece's verdict is what they show.
  for (const [pattern] of CASES.filter(([, , , why]) => why.includes('piece'))) assert.strictEqual(readings(pattern).length, 2, pattern);
});

test('the check proves what the automaton proves, and fails the rest', async () => {
  assert.ok(recheck !== null, 'recheck is not installed (run npm ci in tools/pattern-check)');
  for (const [pattern, ignoreCase, proven, why] of CASES) {
    const v = await verdict(recheck, pattern, ignoreCase);
    assert.strictEqual(v.safe, proven, `${pattern} (${why}): ${v.what}`);
  }
});

test('the suite\'s check, its pieces spread over workers, fails a pattern with one piece it cannot prove', () => {
  assert.ok(recheck !== null, 'recheck is not installed (run npm ci in tools/pattern-check)');
  const pieces = (last) => `^key=(?:${'opening'.repeat(4)}[a-z]*;|${'middlepart'.repeat(4)}[a-z]*,|${'anotherone'.repeat(4)}${last};)`;
  const listed = [['proven', pieces('[0-9]*')], ['one piece quadratic', pieces('(?:[0-9]+|[0-9a-f]+)*')]];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pattern-check-'));
  const tool = path.join(dir, 'patterns');
  const printed = listed.map(([name, source]) => `${name}\t-\t${Buffer.from(source).toString('hex')}\n`).join('');
  fs.writeFileSync(tool, `#!/bin/sh\nprintf '%s' '${printed}'\n`, { mode: 0o755 });
  const run = spawnSync(process.execPath, [path.join(__dirname, '..', 'check.js'), tool, '--jobs', '2'], { encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true });
  assert.strictEqual(run.status, 1, run.stdout + run.stderr);
  assert.match(run.stdout, /^proven .* proven: linear, each of 3 pieces$/m);
  assert.match(run.stdout, /^NOT SAFE .* one piece quadratic: piece 3 of 3, /m);
  assert.match(run.stdout, /2 patterns checked .*: 1 proven linear by the automaton, 1 not safe$/m);
});
