'use strict';
// Indexes one folder with the Node module and answers the queries read from standard input, one a
// line, until its end: the ranked hits (score, path, highlighted ranges) and each query's time.
// Usage: node search.js <module.node> <folder> <index dir> <extensions, comma-separated>
const readline = require('node:readline');

const [modulePath, folder, indexDir, extensionList] = process.argv.slice(2);
const { Varnel, Phase } = require(modulePath);

function highlight(name, ranges) {
  const text = name.normalize('NFC');
  let out = '';
  let at = 0;
  for (const { from, to } of ranges) {
    out += text.slice(at, from) + '[' + text.slice(from, to) + ']';
    at = to;
  }
  return out + text.slice(at);
}

async function main() {
  const started = process.hrtime.bigint();
  const index = await Varnel.open(indexDir, { extensions: extensionList.split(',').filter(Boolean), home: folder });
  index.start();
  const first = index.status();
  process.stderr.write(`index ${indexDir} (${first.resumed ? 'resumed' : 'fresh'})\n`);
  for (;;) {
    const s = index.status();
    process.stderr.write(`\r${s.phase}: ${s.scannedFiles} files`);
    if (s.phase === Phase.Watching || s.phase === Phase.Failed) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const ready = index.status();
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  process.stderr.write(`\n${ready.phase} after ${ms.toFixed(0)} ms${ready.error ? ': ' + ready.error : ''}\n`);

  const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
  for await (const line of lines) {
    const t0 = process.hrtime.bigint();
    const hits = await index.query(line, 20);
    const took = Number(process.hrtime.bigint() - t0) / 1e6;
    console.log(`? ${line}  (${hits.length} hits, ${took.toFixed(2)} ms)`);
    for (const hit of hits) {
      const ranges = hit.matches.map((m) => `${m.from}-${m.to}`).join(',');
      console.log(`  ${String(hit.score).padStart(6)}  ${hit.path}  ${highlight(hit.name, hit.matches)}  [${ranges}]`);
    }
  }
  await index.close();
}

main().catch((e) => {
  console.error(`${e.code || 'Error'}: ${e.message}`);
  process.exit(1);
});
