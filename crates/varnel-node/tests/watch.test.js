'use strict';
// The index following a tree while it changes, through the module as script loads it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Varnel, Phase } = require(process.env.VARNEL_NODE_MODULE);

const support = require('./support');

const tree = (files) => support.tree(files, 'varnel-watch-');

// Polls `check` every 20 ms for up to ten seconds; the last value it gave when it never held.
async function until(check) {
  let last;
  for (let i = 0; i < 500; i++) {
    last = await check();
    if (last.done) return last;
    await new Promise((r) => setTimeout(r, 20));
  }
  return last;
}

async function watching(home) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-watch-idx-'));
  const index = await Varnel.open(dir, { extensions: ['txt'], home });
  index.start();
  const reached = await until(() => ({ done: [Phase.Watching, Phase.Failed].includes(index.status().phase) }));
  assert.ok(reached.done, 'never watching');
  assert.strictEqual(index.status().phase, Phase.Watching, index.status().error);
  return index;
}

test('a marker created at a root loses none of the files written around it', async () => {
  const folders = 32;
  const markers = [
    ['.git folder', (home) => fs.mkdirSync(path.join(home, '.git'))],
    ['.git file', (home) => fs.writeFileSync(path.join(home, '.git'), 'gitdir: /elsewhere\n')],
    ['.metadata_never_index', (home) => fs.writeFileSync(path.join(home, '.metadata_never_index'), '')],
  ];
  for (const [marker, create] of markers) {
    const files = {};
    for (let f = 0; f < folders; f++) files[`d${f}/deep/old.txt`] = 'o';
    const home = tree(files);
    const index = await watching(home);
    const written = [];
    const write = (i) => {
      const rel = `d${i % folders}${i % 2 ? '/deep' : ''}/fresh${i}.txt`;
      fs.writeFileSync(path.join(home, rel), 'n');
      written.push(`fresh${i}.txt`);
    };
    for (let i = 0; i < 10; i++) write(i);
    create(home);
    for (let i = 10; i < 50; i++) write(i);
    const found = await until(async () => {
      const names = (await index.query('fresh', 100)).map((h) => h.name);
      return { done: written.every((n) => names.includes(n)), names };
    });
    const missing = written.filter((n) => !found.names.includes(n));
    assert.deepStrictEqual(missing, [], `${marker}: ${missing.length} of ${written.length} not indexed`);
    await index.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});
