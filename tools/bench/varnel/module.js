'use strict';
// Query latency through the Node module (the same mix as varnel_bench).
// node module.js <module.node> <tree> <index dir>
const fs = require('node:fs');
const [modulePath, tree, dir] = process.argv.slice(2);
const { Varnel, Phase } = require(modulePath);

(async () => {
  fs.rmSync(dir, { recursive: true, force: true });
  const index = await Varnel.open(dir, { extensions: ['pdf', 'docx', 'txt', 'md', 'xlsx', 'pptx', 'csv', 'rtf', 'jpg', 'png', 'heic', 'mp3', 'mov', 'mp4'], home: tree });
  index.start();
  while (index.status().phase !== Phase.Watching) await new Promise((r) => setTimeout(r, 5));
  const mix = ['', 'r', 'rep', 'report', 'rprt', 'docs/', 'résumé', '~/Documents/report'];
  const times = [];
  for (let round = 0; round < 30; round++) {
    for (const q of mix) {
      const t = process.hrtime.bigint();
      await index.query(q, 20);
      times.push(Number(process.hrtime.bigint() - t) / 1e6);
    }
  }
  times.sort((a, b) => a - b);
  const p = (x) => times[Math.min(times.length - 1, Math.floor(x * times.length))].toFixed(2);
  console.log(`module query mix       p50 ${p(0.5)}  p95 ${p(0.95)}  p99 ${p(0.99)} ms`);
  await index.close();
})();
