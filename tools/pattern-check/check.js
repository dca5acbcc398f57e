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
//   node check.js <scrubber-patterns> [--attacks <file>] [--jobs <n>]
// With --attacks, every attack string found is also written to <file>, one JSON line a pattern. The
// pieces are checked side by side in --jobs worker threads (each with its own analyzer process), the
// largest first, by default (or as PATTERN_CHECK_JOBS says) one for each processor this process may run
// on and each 4 GiB of the machine's memory (the analyzer has peaked at about 0.94 GB on these pieces);
// how many run at once changes no verdict.

// The memory one worker's analyzer may take.
const kWorkerBytes = 4 * 2 ** 30;

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker, isMainThread, parentPort } = require('node:worker_threads');
const { readings } = require('./translate');

process.env.RECHECK_BACKEND = process.env.RECHECK_BACKEND || 'native';

// The automaton checker alone: it never fuzzes, so no seed, step count or time limit moves a verdict.
const PARAMS = { checker: 'automaton', timeout: null, randomSeed: 85 };

function loadRecheck() {
  try {
    return require(path.join(__dirname, 'node_modules', 'recheck'));
  } catch (e) {
    return null;
  }
}

// A pattern's pieces, or why it has no reading.
function piecesOf(source, ignoreCase) {
  try {
    return { pieces: readings(source, ignoreCase) };
  } catch (e) {
    return { pieces: [], what: `no reading: ${e.message}` };
  }
}

// The checker's verdict on one piece's reading, as it reported it.
async function pieceVerdict(recheck, read) {
  try {
    return await recheck.check(read, 'u', PARAMS);
  } catch (e) {
    return { status: 'unknown', error: { kind: 'exception', message: String(e && e.message) } };
  }
}

const proven = (d) => d.status === 'safe' && d.checker === 'automaton';

// The verdict on a pattern from its pieces' verdicts (in the pieces' order): { safe, what, attack }
// (`what` says why when it is not safe: the first piece the automaton did not prove).
function patternVerdict(pieces, verdicts) {
  const k = verdicts.findIndex((d) => !proven(d));
  if (k < 0) {
    const summary = verdicts[0].complexity ? verdicts[0].complexity.summary : 'safe';
    return { safe: true, what: pieces.length > 1 ? `linear, each of ${pieces.length} pieces` : summary, attack: null };
  }
  const d = verdicts[k];
  const piece = pieces.length > 1 ? `piece ${k + 1} of ${pieces.length}, ${pieces[k]}: ` : '';
  const complexity = piece + (d.complexity ? d.complexity.summary : '');
  if (d.status === 'safe') return { safe: false, what: `${complexity}, by the ${d.checker} checker, which proves nothing`, attack: null };
  if (d.status === 'vulnerable') {
    return {
      safe: false,
      what: `${complexity}, attack ${JSON.stringify(d.attack && d.attack.pattern)}`,
      attack: d.attack ? { pumps: d.attack.pumps, suffix: d.attack.suffix } : null,
    };
  }
  return { safe: false, what: `${piece}${d.status}: ${JSON.stringify(d.error)}`, attack: null };
}

// The verdict on one ICU pattern, its pieces checked one after another.
async function verdict(recheck, source, ignoreCase) {
  const { pieces, what } = piecesOf(source, ignoreCase);
  if (what) return { safe: false, what, attack: null };
  const verdicts = [];
  for (const read of pieces) {
    const d = await pieceVerdict(recheck, read);
    verdicts.push(d);
    if (!proven(d)) break;
  }
  return patternVerdict(pieces, verdicts);
}

// A worker: checks one piece at a time, on its own analyzer process.
if (!isMainThread) {
  const recheck = loadRecheck();
  parentPort.on('message', async ({ job, read }) => {
    const started = process.hrtime.bigint();
    const d = await pieceVerdict(recheck, read);
    const { status, checker, complexity, attack, error } = d;
    parentPort.postMessage({ job, seconds: Number(process.hrtime.bigint() - started) / 1e9, verdict: { status, checker, complexity, attack, error } });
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

// Every pattern's verdict, its pieces checked in `jobs` workers, the largest first (a large one started
// last would keep one worker busy while the others idle); `report` hears of each pattern once its last
// piece is checked.
function run(listed, jobs, report) {
  return new Promise((resolve) => {
    const verdicts = new Array(listed.length);
    const pieces = listed.map((p) => piecesOf(p.source, p.ignoreCase));
    const found = listed.map((p, id) => ({ verdicts: new Array(pieces[id].pieces.length), left: pieces[id].pieces.length, seconds: 0 }));
    const settle = (id) => {
      const { pieces: read, what } = pieces[id];
      verdicts[id] = { seconds: found[id].seconds, ...(what ? { safe: false, what, attack: null } : patternVerdict(read, found[id].verdicts)) };
      report(listed[id], verdicts[id]);
    };
    const queue = [];
    pieces.forEach(({ pieces: read }, id) => read.forEach((text, k) => queue.push({ id, k, text })));
    queue.sort((a, b) => b.text.length - a.text.length);
    listed.forEach((p, id) => { if (found[id].left === 0) settle(id); });
    let pending = queue.length;
    if (pending === 0) return resolve(verdicts);
    const next = (worker) => {
      const job = queue.shift();
      if (job === undefined) return worker.terminate();
      worker.postMessage({ job: { id: job.id, k: job.k }, read: job.text });
    };
    for (let i = 0; i < Math.min(jobs, queue.length); i++) {
      const worker = new Worker(__filename);
      worker.on('message', ({ job, seconds, verdict: d }) => {
        const f = found[job.id];
        f.verdicts[job.k] = d;
        f.seconds += seconds;
        if (--f.left === 0) settle(job.id);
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
    console.log(`${v.safe ? 'proven  ' : 'NOT SAFE'}  ${v.seconds.toFixed(1).padStart(6)} s  ${p.name}: ${v.what}`);
  });
  let bad = 0;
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
  console.log(`pattern-check: ${listed.length} patterns checked in ${seconds} s by ${jobs} workers: ` +
    `${listed.length - bad} proven linear by the automaton, ${bad} not safe`);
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
