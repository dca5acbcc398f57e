'use strict';
// The index's threads refused, as a system at its thread limit refuses them, through the tests' build
// of the module: it refuses the threads that VARNEL_REFUSE_THREADS names when an index opens. Whatever
// is refused, the status tells what the index does: it follows the disk, or it is idle or failed with
// the reason. Never watching while blind, never scanning or replaying for good, and close() closes.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Varnel, Phase } = require(process.env.VARNEL_NODE_REFUSALS_MODULE);

const support = require('./support');

const tree = (files) => support.tree(files, 'varnel-refusals-');

// Polls `check` every 20 ms for up to ten seconds; whether it came to hold.
async function until(check) {
  for (let i = 0; i < 500; i++) {
    if (await check()) return true;
    await new Promise((r) => setTimeout(r, 20));
  }
  return false;
}

async function openRefusing(refused, dir, home) {
  process.env.VARNEL_REFUSE_THREADS = refused;
  try {
    return await Varnel.open(dir, { extensions: ['txt'], home });
  } finally {
    delete process.env.VARNEL_REFUSE_THREADS;
  }
}

const settled = (index) => ![Phase.Scanning, Phase.Replaying].includes(index.status().phase);
const names = async (index, text) => (await index.query(text, 50)).map((h) => h.name).sort();

test('a refused thread leaves a status that tells what the index does', async () => {
  const cases = [
    // The stream cannot start: nothing changed, the index is idle.
    { refused: 'varnel-events', resumed: false, outcome: Phase.Idle },
    { refused: 'varnel-events', resumed: true, outcome: Phase.Idle },
    // Events cannot be followed, or the scan cannot run: the index fails and says why.
    { refused: 'varnel-sync', resumed: false, outcome: Phase.Failed },
    { refused: 'varnel-sync', resumed: true, outcome: Phase.Failed },
    { refused: 'varnel-scan', resumed: false, outcome: Phase.Failed },
    // Work the asking thread can do itself; a resumed index starts no scan.
    { refused: 'varnel-scan', resumed: true, outcome: Phase.Watching },
    { refused: 'varnel-watch', resumed: false, outcome: Phase.Watching },
    { refused: 'varnel-walk', resumed: false, outcome: Phase.Watching },
    { refused: 'varnel-flush', resumed: false, outcome: Phase.Watching },
    // The store's own flush thread: its flush runs on the thread that asked.
    { refused: 'kestrin-flush', resumed: false, outcome: Phase.Watching },
    { refused: 'kestrin-flush,kestrin-compactor', resumed: true, outcome: Phase.Watching },
    { refused: 'varnel-events,varnel-watch,varnel-sync,varnel-scan,varnel-walk,varnel-flush', resumed: false, outcome: Phase.Idle },
  ];
  for (const { refused, resumed, outcome } of cases) {
    const what = `${refused}${resumed ? ', resumed' : ''}`;
    const home = tree({ 'd0/note-a.txt': 'a', 'd1/note-b.txt': 'b', 'note-c.txt': 'c' });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-refusals-idx-'));
    if (resumed) {
      const first = await openRefusing('', dir, home);
      first.start();
      assert.ok(await until(() => first.status().phase === Phase.Watching), what);
      await first.close();
    }
    const index = await openRefusing(refused, dir, home);
    let thrown = null;
    try {
      index.start();
    } catch (e) {
      thrown = e;
    }
    assert.ok(await until(() => settled(index)), `${what}: still ${index.status().phase}`);
    const status = index.status();
    assert.strictEqual(status.phase, outcome, `${what}: ${status.error}`);
    if (outcome === Phase.Watching) {
      assert.strictEqual(thrown, null, what);
      assert.deepStrictEqual(await names(index, 'note'), ['note-a.txt', 'note-b.txt', 'note-c.txt'], what);
      fs.writeFileSync(path.join(home, 'd1/note-late.txt'), 'l');
      assert.ok(await until(async () => (await names(index, 'note-late')).length === 1), `${what}: a later file`);
    } else {
      assert.ok(thrown, `${what}: start() did not throw`);
      if (outcome === Phase.Failed) {
        assert.strictEqual(status.error, thrown.message, what);
        // The same answer again, and the status stays as it is.
        assert.throws(() => index.start(), { message: thrown.message }, what);
        assert.strictEqual(index.status().phase, Phase.Failed, what);
      } else {
        assert.match(thrown.message, /^file-system events failed: /, what);
        assert.strictEqual(status.error, undefined, what);
      }
    }
    await index.close();
    assert.strictEqual(index.status().phase, Phase.Stopped, what);
    // The directory is free again: a sound open over it follows the disk.
    const again = await openRefusing('', dir, home);
    again.start();
    assert.ok(await until(() => settled(again)), what);
    assert.strictEqual(again.status().phase, Phase.Watching, `${what}, reopened: ${again.status().error}`);
    await again.close();
  }
});
