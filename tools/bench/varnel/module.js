'use strict';
// The index through its Node module, as the application uses it: build until watching, the query
// mix's latency, resident bytes per name, how soon a new file is found, and the longest time the
// script thread was blocked by the module.
// node module.js <module.node> <tree> <index dir> [rounds] [--reuse]
// --reuse opens the index left in <index dir> by an earlier run instead of building it afresh.
const fs = require('node:fs');
const path = require('node:path');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const [modulePath, tree, dir, roundsText, reuseFlag] = process.argv.slice(2);
const rounds = Number(roundsText || 30);
const { Varnel, Phase } = require(modulePath);

const ms = (from) => Number(process.hrtime.bigint() - from) / 1e6;
const sleep = (n) => new Promise((r) => setTimeout(r, n));
let longestCall = { ms: 0, what: '' };
// Times a synchronous call on the script thread.
function sync(what, call) {
  const t = process.hrtime.bigint();
  const out = call();
  const took = ms(t);
  if (took > longestCall.ms) longestCall = { ms: took, what };
  return out;
}

(async () => {
  if (reuseFlag !== '--reuse') fs.rmSync(dir, { recursive: true, force: true });
  global.gc?.();  // before the loop is watched: a forced collection blocks it too
  const rssBefore = process.memoryUsage().rss;
  const loop = monitorEventLoopDelay({ resolution: 1 });
  loop.enable();
  const t0 = process.hrtime.bigint();
  const index = await Varnel.open(dir, { extensions: ['pdf', 'docx', 'txt', 'md', 'xlsx', 'pptx', 'csv', 'rtf', 'jpg', 'png', 'heic', 'mp3', 'mov', 'mp4'], home: tree });
  sync('start()', () => index.start());
  let status;
  while ((status = sync('status()', () => index.status())).phase !== Phase.Watching) {
    if (status.phase === Phase.Failed) throw new Error(status.error);
    await sleep(5);
  }
  const build = ms(t0);
  const names = status.scannedFiles;
  const rss = process.memoryUsage().rss - rssBefore;
  console.log(`module build until watching: ${build.toFixed(0)} ms for ${names} names`);
  console.log(`module RSS: ${(rss / names).toFixed(1)} bytes per name`);

  // The index's own threads (the store flushing and merging after the build) take processor
  // time beside the queries: measured while no query runs.
  const idleCpu = process.cpuUsage();
  const idleFrom = process.hrtime.bigint();
  await sleep(500);
  const idleUsed = process.cpuUsage(idleCpu);
  console.log(`module processor while idle after watching: ${((idleUsed.user + idleUsed.system) / 1000 / (ms(idleFrom) / 1000)).toFixed(0)} ms per second`);

  const mix = ['', 'r', 'rep', 'report', 'rprt', 'docs/', 'résumé', '~/Documents/report'];
  const times = [];
  const each = new Map(mix.map((q) => [q, { times: [], cpu: 0 }]));
  for (let round = 0; round < rounds; round++) {
    for (const q of mix) {
      const cpu = process.cpuUsage();
      const t = process.hrtime.bigint();
      await index.query(q, 20);
      const took = ms(t);
      const used = process.cpuUsage(cpu);
      times.push(took);
      each.get(q).times.push(took);
      each.get(q).cpu += (used.user + used.system) / 1000;
    }
  }
  const p = (v, x) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(x * v.length))].toFixed(2);
  for (const [q, e] of each) {
    console.log(`module query ${JSON.stringify(q).padEnd(22)} p50 ${p(e.times, 0.5).padStart(6)}  p95 ${p(e.times, 0.95).padStart(6)} ms, ` +
                `${(e.cpu / rounds).toFixed(2).padStart(6)} ms processor`);
  }
  console.log(`module query mix       p50 ${p(times, 0.5)}  p95 ${p(times, 0.95)}  p99 ${p(times, 0.99)} ms`);

  const fresh = path.join(tree, 'Documents', 'zqxjmodulefresh.txt');
  const w = process.hrtime.bigint();
  fs.writeFileSync(fresh, 'x');
  let found = false;
  while (!found && ms(w) < 10000) {
    found = (await index.query('zqxjmodulefresh', 5)).length > 0;
    if (!found) await sleep(5);
  }
  console.log(`module new file findable after: ${ms(w).toFixed(0)} ms${found ? '' : ' (not found)'}`);
  fs.rmSync(fresh, { force: true });

  await index.close();
  loop.disable();
  console.log(`script thread: longest module call ${longestCall.ms.toFixed(2)} ms (${longestCall.what}); ` +
              `longest event-loop delay ${(loop.max / 1e6).toFixed(2)} ms`);
})();
