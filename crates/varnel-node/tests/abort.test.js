'use strict';
// One worker thread, so a query queued behind other work has not started when its signal fires.
process.env.UV_THREADPOOL_SIZE = '1';
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Varnel } = require(process.env.VARNEL_NODE_MODULE);

test('aborting a queued query rejects with AbortError', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-abort-'));
  fs.writeFileSync(path.join(home, 'a.txt'), 'a');
  const index = await Varnel.open(fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-')), { extensions: ['txt'], home });
  // Occupy the only worker, then queue the query behind it.
  const busy = new Promise((resolve) => crypto.pbkdf2('x', 'y', 200000, 32, 'sha256', resolve));
  const controller = new AbortController();
  const queued = index.query('a', 5, controller.signal);
  controller.abort();
  await assert.rejects(queued, (e) => {
    assert.strictEqual(e.name, 'AbortError');
    assert.strictEqual(e.message, 'AbortError');
    assert.strictEqual(e.code, 'Cancelled');
    return true;
  });
  await busy;
  // A query that ran to the end ignores a later abort.
  const done = new AbortController();
  assert.ok(Array.isArray(await index.query('a', 5, done.signal)));
  done.abort();
  await index.close();
});

test('a collected index is closed off the script thread and the directory opens again', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-gc-'));
  fs.writeFileSync(path.join(home, 'a.txt'), 'a');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
  await (async () => {
    const index = await Varnel.open(dir, { extensions: ['txt'], home });
    index.start();
  })();
  if (global.gc) {
    // Bounded: collection and the closing thread take their time on a loaded machine.
    for (let i = 0; i < 500; i++) {
      global.gc();
      await new Promise((r) => setTimeout(r, 20));
      try {
        const again = await Varnel.open(dir, { extensions: ['txt'], home });
        await again.close();
        return;
      } catch (e) {
        assert.ok(e.message.startsWith('index store failed: '), e.message);
      }
    }
    assert.fail('the collected index kept its directory');
  }
});
