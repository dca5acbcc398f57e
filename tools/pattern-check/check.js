'use strict';
// Checks every pattern the scrubber compiles (as `scrubber-patterns` prints them) with recheck, an
// automata-based ReDoS analyzer that falls back on fuzzing where automata cannot say (back-references,
// which the translation of atomic parts brings, and look-arounds). Its verdicts hold still under load: a
// fixed seed, no time limit on any of its steps, and its attacks bounded by a count of steps instead.
// Any verdict but safe fails, with the attack string the analyzer found.
//
//   node check.js <scrubber-patterns> [--attacks <file>] [--jobs <n>]
// With --attacks, every attack string found is also written to <file>, one JSON line a pattern. The
// checks run side by side in --jobs worker threads (each with its own analyzer process), by default one
// for each processor this process may run on and each 16 GiB of the machine's memory (an analyzer holds
// up to about 14 GB on the costliest patterns); how many run at once changes no verdict.

// The memory one worker's analyzer may take.
const kWorkerBytes = 16 * 2 ** 30;

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker, isMainThread, parentPort } = require('node:worker_threads');
const { translate, parts } = require('./translate');

// A run whose work ends without its verdicts (an event loop emptied while a check was pending) fails.
process.exitCode = 1;
process.env.RECHECK_BACKEND = process.env.RECHECK_BACKEND || 'native';

// The analyzer's own limits are steps, not time, but for its attacks: the default gives an attack
// 1.5e9 steps and cuts it after 1 s, which a loaded machine reaches first. Without the cut an attack on
// a pattern that is linear with a large constant runs for tens of seconds; 1.5e8 steps is still more
// than the default's second reaches on this analyzer, and holds whatever the load.
const PARAMS = {
  randomSeed: 85,
  timeout: null,
  attackTimeout: null,
  incubationTimeout: null,
  seedingTimeout: null,
  recallTimeout: -1,
  attackLimit: 150000000,
};

function loadRecheck() {
  try {
    return require(path.join(__dirname, 'node_modules', 'recheck'));
  } catch (e) {
    return null;
  }
}

// A worker: checks one translated pattern at a time, on its own analyzer process.
if (!isMainThread) {
  const recheck = loadRecheck();
  parentPort.on('message', async ({ id, translated, flags }) => {
    const started = process.hrtime.bigint();
    let d;
    try {
      d = await recheck.check(translated, flags, PARAMS);
    } catch (e) {
      d = { status: 'unknown', error: { kind: 'exception', message: String(e && e.message) } };
    }
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    parentPort.postMessage({
      id,
      seconds,
      status: d.status,
      checker: d.checker,
      complexity: d.complexity ? d.complexity.summary : null,
      error: d.error || null,
      attack: d.attack ? { pattern: d.attack.pattern, pumps: d.attack.pumps, suffix: d.attack.suffix } : null,
    });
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

// Each pattern whole, as a search tries it at every place of a text; then each of its look-arounds and
// atomic parts alone (once each), as the pattern tries it: at one place, up to its first match (a search
// anchored at the text's start, "^(?:part)"), so a part that backtracks over what it reads is found,
// while how often the pattern tries it is the whole pattern's check. (The analyzer's sticky flag would
// say the same but for the first match: it counts every way an atomic part could match.)
function checks(listed) {
  const all = [];
  for (const p of listed) {
    try {
      all.push({ ...p, whole: true, translated: translate(p.source, p.ignoreCase), flags: 'u' });
    } catch (e) {
      all.push({ ...p, whole: true, translated: null, untranslatable: e.message });
      continue;
    }
    const seen = new Set();
    for (const piece of parts(p.source, p.ignoreCase)) {
      if (seen.has(piece.translated)) continue;
      seen.add(piece.translated);
      all.push({ ...p, whole: false, name: `${p.name}, ${piece.kind} ${seen.size}`, translated: `^(?:${piece.translated})`, flags: 'u' });
    }
  }
  return all;
}

function describe(c, v) {
  if (v.status === 'vulnerable') return `${v.complexity}, attack ${JSON.stringify(v.attack && v.attack.pattern)}`;
  if (v.status === 'safe') return `${v.complexity} (${v.checker})`;
  return JSON.stringify(v.error);
}

function run(all, jobs) {
  return new Promise((resolve) => {
    const verdicts = new Array(all.length);
    // The whole patterns first, longest first: they are the slow ones, and a long one started last
    // would keep one worker busy while the others idle.
    const queue = all.map((c, id) => id).filter((id) => all[id].translated !== null)
      .sort((a, b) => (all[b].whole - all[a].whole) || (all[b].translated.length - all[a].translated.length));
    all.forEach((c, id) => {
      if (c.translated === null) verdicts[id] = { status: 'untranslatable', error: c.untranslatable, seconds: 0 };
    });
    let pending = queue.length;
    if (pending === 0) return resolve(verdicts);
    const workers = [];
    const next = (worker) => {
      const id = queue.shift();
      if (id === undefined) return worker.terminate();
      worker.postMessage({ id, translated: all[id].translated, flags: all[id].flags });
    };
    for (let i = 0; i < Math.min(jobs, queue.length); i++) {
      const worker = new Worker(__filename);
      workers.push(worker);
      worker.on('message', (v) => {
        verdicts[v.id] = v;
        const c = all[v.id];
        console.log(`${v.status === 'safe' ? 'safe    ' : 'NOT SAFE'}  ${v.seconds.toFixed(1).padStart(6)} s  ${c.name}: ${v.status}, ${describe(c, v)}`);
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
  const jobs = Number(option('--jobs') || Math.max(1, Math.min(processors, Math.floor(os.totalmem() / kWorkerBytes))));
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
  const all = checks(listed);
  const started = Date.now();
  const verdicts = await run(all, jobs);
  let bad = 0;
  const attacks = [];
  all.forEach((c, id) => {
    const v = verdicts[id];
    if (v.status === 'safe') return;
    bad++;
    console.log(`NOT SAFE  ${c.name}: ${v.status}, ${describe(c, v)}`);
    console.log(`          ICU: ${c.source}`);
    if (!c.whole) console.log(`          part: ${c.translated}`);
    if (v.attack) attacks.push({ name: c.name, pattern: c.source, pumps: v.attack.pumps, suffix: v.attack.suffix });
  });
  const seconds = ((Date.now() - started) / 1000).toFixed(0);
  console.log(`pattern-check: ${listed.length} patterns and ${all.length - listed.length} of their parts checked in ${seconds} s by ${jobs} workers: ` +
    `${all.length - bad} safe, ${bad} not safe`);
  if (attacksFile) fs.writeFileSync(attacksFile, attacks.map((a) => JSON.stringify(a)).join('\n') + (attacks.length ? '\n' : ''));
  process.exit(bad === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
