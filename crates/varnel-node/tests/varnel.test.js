'use strict';
// The module as script loads it: a plain require of the built .node file.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Varnel, Phase } = require(process.env.VARNEL_NODE_MODULE);

const support = require('./support');

const tree = (files) => support.tree(files, 'varnel-node-');

async function until(check) {
  for (let i = 0; i < 500; i++) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail('condition not reached');
}

function thrown(fn) {
  try {
    fn();
  } catch (e) {
    return e;
  }
  assert.fail('expected a throw');
}

test('exports and class surface', () => {
  assert.deepStrictEqual(Phase, {
    Idle: 'idle', Scanning: 'scanning', Replaying: 'replaying', Watching: 'watching', Failed: 'failed', Stopped: 'stopped',
  });
  assert.deepStrictEqual(Object.keys(Phase), ['Idle', 'Scanning', 'Replaying', 'Watching', 'Failed', 'Stopped']);
  assert.deepStrictEqual(Object.getOwnPropertyNames(Varnel.prototype).filter((n) => n !== 'constructor'),
    ['close', 'query', 'start', 'status']);
  assert.strictEqual(typeof Varnel.open, 'function');
  assert.strictEqual(thrown(() => new Varnel()).message, 'Class contains no `constructor`, can not new it!');
});

test('open argument checks throw synchronously', () => {
  const cases = [
    { args: ['/x', {}], message: 'Missing field `extensions`', code: 'InvalidArg' },
    { args: ['/x', { extensions: 'txt' }], suffix: ' on OpenOptions.extensions', code: 'ArrayExpected' },
    { args: ['/x', { extensions: ['txt', 3] }], suffix: ' on OpenOptions.extensions', code: 'StringExpected' },
    { args: ['/x', { extensions: ['txt'], home: null }], suffix: ' on OpenOptions.home', code: 'StringExpected' },
    { args: [5, { extensions: ['txt'] }], code: 'StringExpected' },
  ];
  for (const c of cases) {
    const e = thrown(() => Varnel.open(...c.args));
    assert.strictEqual(e.code, c.code, JSON.stringify(c.args));
    if (c.message) assert.strictEqual(e.message, c.message);
    if (c.suffix) assert.ok(e.message.endsWith(c.suffix), e.message);
  }
  // undefined options: the runtime's own exception or ours, but always a throw, never a promise.
  assert.ok(thrown(() => Varnel.open('/x', undefined)) instanceof Error);
});

test('core failures reject with GenericFailure and the core text', async () => {
  const home = tree({});
  const dir = path.join(home, '..', path.basename(home) + '-idx');
  await assert.rejects(Varnel.open(dir, { extensions: [], home }), {
    code: 'GenericFailure', message: 'invalid index options: no extensions given',
  });
  await assert.rejects(Varnel.open(dir, { extensions: ['tar.gz'], home }), {
    message: 'invalid index options: invalid extension "tar.gz": expected 1-16 ASCII letters or digits',
  });
  await assert.rejects(Varnel.open(dir, { extensions: ['txt'], home: home + '/missing' }), {
    message: `invalid index options: root ${home}/missing unreadable: No such file or directory (os error 2)`,
  });
});

test('HOME is read only when home is not given', async () => {
  const { spawnSync } = require('node:child_process');
  const script = `
    const { Varnel } = require(process.env.VARNEL_NODE_MODULE);
    Varnel.open(process.argv[1], { extensions: ['txt'] }).then(
      () => console.log('opened'), (e) => console.log(e.code + ': ' + e.message));`;
  const env = { ...process.env };
  delete env.HOME;
  const out = spawnSync(process.execPath, ['-e', script, fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-nohome-'))], { env });
  assert.strictEqual(out.stdout.toString().trim(), 'GenericFailure: HOME is not set');
});

test('open, start, query, status, close', async () => {
  const home = tree({ 'Documents/report.pdf': 'pdf', 'Documents/notes.txt': 'n', 'caf\u00e9/r\u00e9sum\u00e9.txt': 'r' });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
  const index = await Varnel.open(dir, { extensions: ['txt', 'pdf'], home });
  assert.ok(index instanceof Varnel);
  const idle = index.status();
  assert.deepStrictEqual(Object.keys(idle), ['phase', 'resumed', 'scannedFiles', 'lastEventId', 'skippedRoots']);
  assert.strictEqual(idle.phase, Phase.Idle);
  assert.strictEqual(idle.lastEventId, '0');
  assert.strictEqual(index.start(), undefined);
  assert.strictEqual(index.start(), undefined);
  await until(() => index.status().phase === Phase.Watching);
  assert.strictEqual(index.status().scannedFiles, 3);
  assert.match(index.status().lastEventId, /^[1-9][0-9]*$/);

  const hits = await index.query('report', 10);
  assert.strictEqual(hits.length, 1);
  assert.deepStrictEqual(Object.keys(hits[0]), ['id', 'path', 'name', 'location', 'score', 'matches', 'modifiedAt', 'size']);
  assert.strictEqual(hits[0].path, path.join(home, 'Documents/report.pdf'));
  assert.strictEqual(hits[0].location, 'Documents');
  assert.strictEqual(hits[0].size, 3);
  assert.match(hits[0].id, /^[0-9a-f]{16}$/);
  assert.deepStrictEqual(hits[0].matches, [{ from: 0, to: 6 }]);

  const accented = await index.query('resume', 10);
  assert.strictEqual(accented[0].name, 'r\u00e9sum\u00e9.txt');
  assert.deepStrictEqual(accented[0].matches, [{ from: 0, to: 6 }]);
  assert.deepStrictEqual(await index.query('zzzz', 10), []);
  assert.strictEqual((await index.query('', 0)).length, 1);  // limit 0 means 1
  assert.strictEqual((await index.query('t', -1)).length, 3);  // -1 wraps to the maximum
  assert.strictEqual((await index.query('report', 5, null)).length, 1);

  const numberLimit = thrown(() => index.query('a', '10'));
  assert.strictEqual(numberLimit.code, 'NumberExpected');
  assert.strictEqual(thrown(() => Varnel.prototype.status.call({})).message,
    'Failed to unwrap exclusive reference of `Varnel` type from napi value');

  assert.strictEqual(await index.close(), undefined);
  assert.strictEqual(await index.close(), undefined);
  assert.strictEqual(index.status().phase, Phase.Stopped);
  assert.strictEqual(thrown(() => index.start()).message, 'the index is closed');
  assert.strictEqual((await index.query('report', 10)).length, 1);  // queries answer after close

  // The same process opens the directory again: the first close released the store.
  const again = await Varnel.open(dir, { extensions: ['pdf', 'txt'], home });
  again.start();
  assert.strictEqual(again.status().resumed, true);
  await until(() => again.status().phase === Phase.Watching);
  await again.close();
});

test('a second index on one directory is refused', async () => {
  const home = tree({ 'a.txt': 'a' });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
  const first = await Varnel.open(dir, { extensions: ['txt'], home });
  await assert.rejects(Varnel.open(dir, { extensions: ['txt'], home }), (e) => {
    assert.strictEqual(e.code, 'GenericFailure');
    assert.ok(e.message.startsWith('index store failed: '), e.message);
    return true;
  });
  await first.close();
});

test('signal handling: a prior onabort is replaced, non-objects are refused', async () => {
  const home = tree({ 'a.txt': 'a' });
  const index = await Varnel.open(fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-')), { extensions: ['txt'], home });
  const controller = new AbortController();
  const mine = () => {};
  controller.signal.onabort = mine;
  await index.query('a', 5, controller.signal);
  assert.notStrictEqual(controller.signal.onabort, mine);
  controller.abort();  // after settlement: nothing happens
  assert.strictEqual(thrown(() => index.query('a', 5, 7)).message, 'Wrap AbortSignal failed');
  assert.strictEqual(thrown(() => index.query('a', 5, index)).message, 'Value is not an AbortSignal');
  await index.close();
});
