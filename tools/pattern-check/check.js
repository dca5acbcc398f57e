'use strict';
// Proves every pattern the scrubber compiles (as `scrubber-patterns` prints them) linear with recheck's
// automaton checker, which decides from the pattern's automaton alone: a verdict of safe is a proof, not
// a search that found no attack. The checker reads JavaScript's syntax without look-arounds or
// back-references, so each ICU pattern goes to it as its reading (translate.js): every path the engine
// may try, and more. Any verdict but an automaton's safe fails (a vulnerable one with the attack string
// found), and so does a pattern with syntax the reading does not know. A reading too large to decide at
// once goes as pieces (`readings`: alternatives and look-aheads that read without bound, outside every
// loop, look-around and atomic group, distributed), and the pattern is proven when every piece is: one
// search of the whole costs at most one search of each piece (the argument is at `readings` in
// translate.js).
//
// The patterns named in OPEN are not yet proven: their automata are more than the checker decides in the
// suite's time. Each is still searched for attacks as before (the checker's fuzzing, on the exact
// translation, with a fixed seed and its attacks bounded by steps), and each of its look-aheads and
// atomic parts must be proven as the pattern tries it (at one place); any verdict but safe fails. A name
// in OPEN that the tool no longer prints fails too, so the list only shrinks.
//
//   node check.js <scrubber-patterns> [--attacks <file>] [--jobs <n>]
// With --attacks, every attack string found is also written to <file>, one JSON line a pattern. The
// checks run side by side in --jobs worker threads (each with its own analyzer process), by default (or
// as PATTERN_CHECK_JOBS says) one for each processor this process may run on and each 4 GiB of the
// machine's memory (the analyzer has peaked at about 0.7 GB on these patterns, the bounded search for
// attacks on an open one included); how many run at once changes no verdict.

// The memory one worker's analyzer may take.
const kWorkerBytes = 4 * 2 ** 30;

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker, isMainThread, parentPort } = require('node:worker_threads');
const { readings, translate, partReadings } = require('./translate');

process.env.RECHECK_BACKEND = process.env.RECHECK_BACKEND || 'native';

// The automaton checker alone: it never fuzzes, so no seed, step count or time limit moves a verdict.
const PARAMS = { checker: 'automaton', timeout: null, randomSeed: 85 };

// The search for attacks on an open pattern: a fixed seed, no time limit on any step, and an attack
// bounded by a count of steps (1.5e8, more than the default's second reaches on this analyzer), so the
// verdict does not move with the machine's load.
const FUZZ_PARAMS = {
  checker: 'fuzz',
  randomSeed: 85,
  timeout: null,
  attackTimeout: null,
  incubationTimeout: null,
  seedingTimeout: null,
  recallTimeout: -1,
  attackLimit: 150000000,
};

// The patterns not yet proven, and why.
const OPEN = new Map([
  ['rule 9', 'the key-value pair: a key, then a quoted value of four forms and a second value after it'],
]);

function loadRecheck() {
  try {
    return require(path.join(__dirname, 'node_modules', 'recheck'));
  } catch (e) {
    return null;
  }
}

// The verdict on one ICU pattern: { safe, what, attack } (`what` says why when it is not safe). With
// `fuzz`, the pattern is open: its exact translation is searched for attacks instead.
async function verdict(recheck, source, ignoreCase, fuzz = false) {
  let pieces;
  try {
    pieces = readings(source, ignoreCase);
    if (fuzz) pieces = [translate(source, ignoreCase)];
  } catch (e) {
    return { safe: false, what: `no reading: ${e.message}`, attack: null };
  }
  let d;
  for (const [k, read] of pieces.entries()) {
    try {
      d = await recheck.check(read, 'u', fuzz ? FUZZ_PARAMS : PARAMS);
    } catch (e) {
      d = { status: 'unknown', error: { kind: 'exception', message: String(e && e.message) } };
    }
    if (d.status !== 'safe' || d.checker !== 'automaton' || pieces.length === 1) {
      if (pieces.length > 1) d = { ...d, piece: `piece ${k + 1} of ${pieces.length}, ${read}: ` };
      break;
    }
  }
  const complexity = (d.piece || '') + (d.complexity ? d.complexity.summary : '');
  if (d.status === 'safe' && fuzz) {
    const parts = partReadings(source, ignoreCase);
    for (const part of parts) {
      const p = await recheck.check(part, 'u', PARAMS).catch((e) => ({ status: 'unknown', error: String(e && e.message) }));
      if (p.status !== 'safe' || p.checker !== 'automaton') {
        return { safe: false, what: `a part ${part}: ${p.status}, ${p.complexity ? p.complexity.summary : JSON.stringify(p.error)}`, attack: null };
      }
    }
    return { safe: true, what: `${complexity}, and ${parts.length} parts proven`, attack: null };
  }
  if (d.status === 'safe' && d.checker === 'automaton') {
    return { safe: true, what: pieces.length > 1 ? `linear, each of ${pieces.length} pieces` : complexity, attack: null };
  }
  if (d.status === 'safe') return { safe: false, what: `${complexity}, by the ${d.checker} checker, which proves nothing`, attack: null };
  if (d.status === 'vulnerable') {
    return {
      safe: false,
      what: `${complexity}, attack ${JSON.stringify(d.attack && d.attack.pattern)}`,
      attack: d.attack ? { pumps: d.attack.pumps, suffix: d.attack.suffix } : null,
    };
  }
  return { safe: false, what: `${d.piece || ''}${d.status}: ${JSON.stringify(d.error)}`, attack: null };
}

// A worker: checks one pattern at a time, on its own analyzer process.
if (!isMainThread) {
  const recheck = loadRecheck();
  parentPort.on('message', async ({ id, source, ignoreCase, open }) => {
    const started = process.hrtime.bigint();
    const v = await verdict(recheck, source, ignoreCase, open);
    parentPort.postMessage({ id, seconds: Number(process.hrtime.bigint() - started) / 1e9, ...v });
  });
  return;
}

function patterns(tool) {
  const out = execFileSync(tool, [], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return out.split('\n').filter(Boolean).map((line) => {
    const [name, ci, hex] = line.split('\t');
    return { name, ignoreCase: ci === 'i', source: Buffer.from(hex, 'hex').toString('utf8') };
  });
}

// Every pattern's verdict, checked in `jobs` workers, the longest first (a long one started last would
// keep one worker busy while the others idle).
function run(listed, jobs, report) {
  return new Promise((resolve) => {
    const verdicts = new Array(listed.length);
    const queue = listed.map((p, id) => id).sort((a, b) => listed[b].source.length - listed[a].source.length);
    let pending = queue.length;
    if (pending === 0) return resolve(verdicts);
    const next = (worker) => {
      const id = queue.shift();
      if (id === undefined) return worker.terminate();
      worker.postMessage({ id, source: listed[id].source, ignoreCase: listed[id].ignoreCase, open: OPEN.has(listed[id].name) });
    };
    for (let i = 0; i < Math.min(jobs, queue.length); i++) {
      const worker = new Worker(__filename);
      worker.on('message', (v) => {
        verdicts[v.id] = v;
        report(listed[v.id], v);
        if (--pending === 0) resolve(verdicts);
        next(worker);
      });
      worker.on('error', (e) => {
        console.error(`pattern-check: a worker failed: ${e && e.stack}`);
        process.exit(1);
      });
      next(worker);
    }
  });
}

async function main() {
  const args = process.argv.slice(2);
  const tool = args[0];
  const option = (name) => (args.indexOf(name) >= 0 ? args[args.indexOf(name) + 1] : null);
  const attacksFile = option('--attacks');
  const processors = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const jobs = Number(option('--jobs') || process.env.PATTERN_CHECK_JOBS ||
    Math.max(1, Math.min(processors, Math.floor(os.totalmem() / kWorkerBytes))));
  if (!tool || !(jobs >= 1)) {
    console.error('usage: node check.js <scrubber-patterns> [--attacks <file>] [--jobs <n>]');
    process.exit(2);
  }
  if (loadRecheck() === null) {
    console.error('pattern-check: recheck is not installed (run npm ci in tools/pattern-check)');
    process.exit(1);
  }
  const listed = patterns(tool);
  if (listed.length === 0) {
    console.error(`pattern-check: ${tool} printed no pattern`);
    process.exit(1);
  }
  const started = Date.now();
  const verdicts = await run(listed, jobs, (p, v) => {
    const kind = !v.safe ? 'NOT SAFE' : OPEN.has(p.name) ? 'open    ' : 'proven  ';
    console.log(`${kind}  ${v.seconds.toFixed(1).padStart(6)} s  ${p.name}: ${v.what}${OPEN.has(p.name) ? ` (fuzzed, not proven: ${OPEN.get(p.name)})` : ''}`);
  });
  let bad = 0;
  const names = new Set(listed.map((p) => p.name));
  for (const name of OPEN.keys()) {
    if (names.has(name)) continue;
    bad++;
    console.log(`NOT SAFE  ${name}: named open, but no such pattern is printed`);
  }
  const attacks = [];
  listed.forEach((p, id) => {
    const v = verdicts[id];
    if (v.safe) return;
    bad++;
    console.log(`NOT SAFE  ${p.name}: ${v.what}`);
    console.log(`          ICU: ${p.source}`);
    if (v.attack) attacks.push({ name: p.name, pattern: p.source, pumps: v.attack.pumps, suffix: v.attack.suffix });
  });
  const seconds = ((Date.now() - started) / 1000).toFixed(0);
  const open = listed.filter((p) => OPEN.has(p.name)).length;
  console.log(`pattern-check: ${listed.length} patterns checked in ${seconds} s by ${jobs} workers: ` +
    `${listed.filter((p, id) => verdicts[id].safe && !OPEN.has(p.name)).length} proven linear by the automaton, ` +
    `${open} open (fuzzed), ${bad} not safe`);
  if (attacksFile) fs.writeFileSync(attacksFile, attacks.map((a) => JSON.stringify(a)).join('\n') + (attacks.length ? '\n' : ''));
  process.exit(bad === 0 ? 0 : 1);
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { verdict, loadRecheck };
