'use strict';
// Checks every pattern the scrubber compiles (as `scrubber-patterns` prints them) with recheck, an
// automata-based ReDoS analyzer that falls back on fuzzing where automata cannot say (back-references,
// which the translation of atomic parts brings). Its verdicts hold still under load: a fixed seed, and
// no time limit on its attack, incubation or whole check. Any verdict but safe fails, with the attack
// string the analyzer found.
//
//   node check.js <scrubber-patterns> [--attacks <file>]
// With --attacks, every attack string found is also written to <file>, one JSON line a pattern.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { translate, parts } = require('./translate');

// A check whose work ends without a verdict (the event loop emptied while a check was pending) fails.
process.exitCode = 1;
process.env.RECHECK_BACKEND = process.env.RECHECK_BACKEND || 'native';
let recheck;
try {
  recheck = require(path.join(__dirname, 'node_modules', 'recheck'));
} catch (e) {
  console.error('pattern-check: recheck is not installed (scripts/bootstrap runs npm ci in tools/pattern-check)');
  process.exit(1);
}

const PARAMS = {
  randomSeed: 85,
  timeout: null,
  attackTimeout: null,
  incubationTimeout: null,
  seedingTimeout: null,
  recallTimeout: -1,
};

function patterns(tool) {
  const out = execFileSync(tool, [], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return out.split('\n').filter(Boolean).map((line) => {
    const [name, ci, hex] = line.split('\t');
    return { name, ignoreCase: ci === 'i', source: Buffer.from(hex, 'hex').toString('utf8') };
  });
}

async function main() {
  const args = process.argv.slice(2);
  const tool = args[0];
  const attacksAt = args.indexOf('--attacks');
  const attacksFile = attacksAt >= 0 ? args[attacksAt + 1] : null;
  if (!tool) {
    console.error('usage: node check.js <scrubber-patterns> [--attacks <file>]');
    process.exit(2);
  }
  const listed = patterns(tool);
  // Each pattern whole, then each of its look-arounds and atomic parts alone.
  const all = [];
  for (const p of listed) {
    all.push({ ...p, translated: null });
    let pieces = [];
    try {
      pieces = parts(p.source, p.ignoreCase);
    } catch (e) {
      pieces = [];
    }
    const seen = new Set();
    for (const piece of pieces) {
      if (seen.has(piece.translated)) continue;
      seen.add(piece.translated);
      all.push({ ...p, name: `${p.name}, ${piece.kind} ${seen.size}`, translated: piece.translated });
    }
  }
  const verdicts = await Promise.all(all.map(async (p) => {
    let translated = p.translated;
    try {
      if (translated === null) translated = translate(p.source, p.ignoreCase);
    } catch (e) {
      return { p, status: 'untranslatable', detail: e.message };
    }
    const d = await recheck.check(translated, 'u', PARAMS);
    const detail = d.status === 'vulnerable' ? `${d.complexity.summary}, attack ${JSON.stringify(d.attack.pattern)}`
      : d.status === 'unknown' ? JSON.stringify(d.error) : `${d.complexity.summary} (${d.checker})`;
    return { p, status: d.status, detail, attack: d.attack, translated };
  }));
  let bad = 0;
  const attacks = [];
  for (const v of verdicts) {
    console.log(`${v.status === 'safe' ? 'safe      ' : 'NOT SAFE  '} ${v.p.name}: ${v.status}, ${v.detail}`);
    if (v.status !== 'safe') {
      bad++;
      console.log(`           ICU: ${v.p.source}`);
      if (v.p.translated) console.log(`           part: ${v.p.translated}`);
      if (v.attack) attacks.push({ name: v.p.name, pattern: v.p.source, pumps: v.attack.pumps, suffix: v.attack.suffix });
    }
  }
  console.log(`pattern-check: ${listed.length} patterns and ${all.length - listed.length} of their parts, ${all.length - bad} safe, ${bad} not safe`);
  if (attacksFile) fs.writeFileSync(attacksFile, attacks.map((a) => JSON.stringify(a)).join('\n') + (attacks.length ? '\n' : ''));
  process.exit(bad === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
