'use strict';
// The index on real trees under damage and change: a damaged store, names that only look alike,
// hostile ignore files, folders entering and leaving the scope while watching, and process.exit().
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Varnel, Phase } = require(process.env.VARNEL_NODE_MODULE);

const support = require('./support');

const tree = (files) => support.tree(files, 'varnel-recovery-');

async function until(check, what) {
  for (let i = 0; i < 500; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(`not reached: ${what}`);
}

// How long before a resumed index's saved event a folder's change still makes it walk the folder again
// (the index's replay margin), and a little more for the file system's coarse clock.
const replayMarginMs = 2000 + 100;

// Resolves once every folder under `roots` last changed more than the replay margin ago. Event
// identifiers follow the wall clock, so from then on the event a resumed index saved is past the
// margin, the index walks none of these folders again, and only its store can bring their files back.
async function pastTheReplayMargin(roots) {
  const folders = roots.flatMap((root) => [root, ...fs.readdirSync(root, { recursive: true }).map((rel) => path.join(root, rel))]);
  const newest = Math.max(...folders.map((p) => fs.lstatSync(p)).filter((st) => st.isDirectory()).map((st) => st.ctimeMs));
  await until(() => Date.now() > newest + replayMarginMs, 'past the replay margin');
}

async function names(index, text) {
  return (await index.query(text, 50)).map((h) => h.name).sort();
}

async function watching(dir, options) {
  const index = await Varnel.open(dir, options);
  index.start();
  await until(() => [Phase.Watching, Phase.Failed].includes(index.status().phase), 'watching');
  assert.strictEqual(index.status().phase, Phase.Watching, index.status().error);
  return index;
}

// Runs a script in a child node (the index's one-line log goes to its stderr).
function child(script, ...args) {
  const out = spawnSync(process.execPath, ['-e', script, ...args], {
    env: process.env, encoding: 'utf8', timeout: 60000,
  });
  assert.strictEqual(out.status, 0, out.stderr);
  return { stdout: out.stdout, stderr: out.stderr };
}

const reopenScript = `
  const { Varnel, Phase } = require(process.env.VARNEL_NODE_MODULE);
  (async () => {
    const index = await Varnel.open(process.argv[1], { extensions: ['txt'], home: process.argv[2] });
    index.start();
    while (![Phase.Watching, Phase.Failed].includes(index.status().phase)) await new Promise((r) => setTimeout(r, 20));
    const hits = (await index.query('kept', 50)).map((h) => h.name).sort();
    const status = index.status();
    await index.close();
    console.log(JSON.stringify({ phase: status.phase, resumed: status.resumed, hits }));
  })().catch((e) => { console.log(JSON.stringify({ error: e.message })); });`;

test('a damaged store is set aside and the index is built again', async () => {
  const storeFiles = (dir, suffix) => fs.readdirSync(path.join(dir, 'names')).filter((n) => n.endsWith(suffix));
  const damages = [
    ['a flipped byte in a data file', (dir) => {
      const file = path.join(dir, 'names', storeFiles(dir, '.dat')[0]);
      const bytes = fs.readFileSync(file);
      bytes[bytes.length >> 1] ^= 0x40;
      fs.writeFileSync(file, bytes);
      return file;
    }],
    ['a damaged journal record', (dir) => {
      const file = path.join(dir, 'names', 'journal.wal');
      fs.writeFileSync(file, Buffer.from([7, 1, 2, 3, 4, 5, 6, 7, 8]));
      return file;
    }],
    ['a missing checksum file', (dir) => {
      const file = path.join(dir, 'names', storeFiles(dir, '.sum')[0]);
      fs.unlinkSync(file);
      return file;
    }],
    ['a missing Segment file', (dir) => {
      const file = path.join(dir, 'names', storeFiles(dir, '.seg')[0]);
      fs.unlinkSync(file);
      return file.replace(/\.seg$/, '');
    }],
  ];
  for (const [what, damage] of damages) {
    const home = tree({ 'Documents/kept-one.txt': '1', 'kept-two.txt': '2' });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    const index = await watching(dir, { extensions: ['txt'], home });
    await index.close();
    let damaged = damage(dir);
    // Twice: the second damage replaces the copy the first one set aside.
    for (let round = 0; round < 2; round++) {
      const { stdout, stderr } = child(reopenScript, dir, home);
      const seen = JSON.parse(stdout);
      assert.deepStrictEqual(seen, { phase: Phase.Watching, resumed: false, hits: ['kept-one.txt', 'kept-two.txt'] },
        `${what}, round ${round}: ${stderr}`);
      const lines = stderr.split('\n').filter((l) => l.includes('set aside'));
      assert.strictEqual(lines.length, 1, `${what}: ${stderr}`);
      assert.ok(lines[0].includes(damaged), `${what}: the line names ${damaged}: ${lines[0]}`);
      assert.ok(fs.existsSync(path.join(dir, 'names.damaged')), what);
      assert.deepStrictEqual(fs.readdirSync(dir).filter((n) => n.startsWith('names')).sort(), ['names', 'names.damaged']);
      if (round === 0) damaged = damage(dir);
    }
    // Sound again: resumed, nothing set aside.
    const { stdout, stderr } = child(reopenScript, dir, home);
    assert.deepStrictEqual(JSON.parse(stdout).resumed, true, stderr);
    assert.ok(!stderr.includes('set aside'), stderr);
  }
});

// Files another user left in the store (a run under sudo): a store the index may read is replayed in
// place, at every open; a journal it cannot read sets the store aside, and the index is built again from
// the disk. Root reads and writes any file, so under root the index runs as nobody, over files root keeps.
test('a journal of another owner is replayed when it can be read, and otherwise never keeps the index out', async () => {
  const asRoot = process.getuid() === 0;
  const nobody = 65534;
  const cases = [['every file readable, none writable', 0o444, false, () => true],
    ['the journal not readable', 0o000, true, (name) => name === 'journal.wal']];
  for (const [what, mode, setAside, kept] of cases) {
    const home = tree({ 'Documents/kept-one.txt': '1', 'kept-two.txt': '2' });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    const index = await watching(dir, { extensions: ['txt'], home });
    await index.close();
    const journal = path.join(dir, 'names', 'journal.wal');
    assert.ok(fs.existsSync(journal), what);
    const options = { env: process.env, encoding: 'utf8', timeout: 60000 };
    if (asRoot) {
      for (const root of [home, dir]) {
        fs.chmodSync(root, 0o755);
        for (const rel of ['', ...fs.readdirSync(root, { recursive: true })]) fs.chownSync(path.join(root, rel), nobody, nobody);
      }
      Object.assign(options, { uid: nobody, gid: nobody });
    }
    const others = fs.readdirSync(path.join(dir, 'names')).filter(kept).map((name) => path.join(dir, 'names', name));
    assert.ok(others.includes(journal), what);
    for (const file of others) {
      if (asRoot) fs.chownSync(file, 0, 0);
      fs.chmodSync(file, mode);
    }
    for (let round = 0; round < 2; round++) {
      const out = spawnSync(process.execPath, ['-e', reopenScript, dir, home], options);
      assert.strictEqual(out.status, 0, out.stderr);
      assert.deepStrictEqual(JSON.parse(out.stdout).hits, ['kept-one.txt', 'kept-two.txt'], `${what}, round ${round}: ${out.stderr}`);
      assert.strictEqual(JSON.parse(out.stdout).phase, Phase.Watching, `${what}: ${out.stderr}`);
      assert.strictEqual(fs.existsSync(path.join(dir, 'names.damaged')), setAside, `${what}: ${out.stderr}`);
      if (setAside && round === 0) assert.ok(out.stderr.includes(journal), `${what}: the line names the journal: ${out.stderr}`);
    }
  }
});

test('damage found while watching fails the index, and the next open builds it again', async () => {
  const home = tree({ 'kept-one.txt': '1' });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
  let index = await watching(dir, { extensions: ['txt'], home });
  // The journal is replaced under the running store: it can no longer answer for its writes.
  fs.unlinkSync(path.join(dir, 'names', 'journal.wal'));
  fs.writeFileSync(path.join(home, 'kept-two.txt'), '2');
  await until(() => index.status().phase === Phase.Failed, 'failed');
  assert.match(index.status().error, /damaged store file .*journal\.wal/);
  assert.ok(fs.existsSync(path.join(dir, 'names.damaged')));
  await index.close().catch(() => {});
  index = await watching(dir, { extensions: ['txt'], home });
  assert.strictEqual(index.status().resumed, false);
  assert.deepStrictEqual(await names(index, 'kept'), ['kept-one.txt', 'kept-two.txt']);
  await index.close();
});

test('folders whose names only look alike keep their files, also after a restart', async () => {
  const cases = [['a', 'a\\b/kept-sibling.txt'], ['a\\b', 'a/b/kept-nested.txt'], ['A', 'a/kept-lower.txt']];
  const homes = cases.map(([removed, keptFile]) => tree({ [`${removed}/gone.txt`]: 'g', [keptFile]: 'k' }));
  for (const [i, [removed, keptFile]] of cases.entries()) {
    const home = homes[i];
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    let index = await watching(dir, { extensions: ['txt'], home });
    const kept = path.basename(keptFile);
    assert.deepStrictEqual(await names(index, 'gone'), ['gone.txt']);
    // The removal's event is what the state saves at close.
    await pastTheReplayMargin([home]);
    fs.rmSync(path.join(home, removed), { recursive: true });
    await until(async () => (await names(index, 'gone')).length === 0, `${removed} removed`);
    assert.deepStrictEqual(await names(index, 'kept'), [kept], removed);
    await index.close();
    index = await watching(dir, { extensions: ['txt'], home });
    assert.strictEqual(index.status().resumed, true);
    assert.deepStrictEqual(await names(index, 'kept'), [kept], `${removed}, after a restart`);
    await index.close();
  }
});

test('hostile ignore files neither stall the walk nor ignore what they do not name', async () => {
  const deep = Array.from({ length: 21 }, (_, i) => `d${i}`).join('/');
  const home = tree({
    'repo/.git/HEAD': 'ref: refs/heads/main\n',
    // A 51-byte line whose backtracking match takes minutes per path, and a class with a byte above 0x7F.
    'repo/.gitignore': `${'**/'.repeat(16)}*.x\n[\u00e9-z]*\n`,
    [`repo/${deep}/Deep.txt`]: 'd',
    [`repo/${deep}/ignored.x`]: 'x',
    'repo/README.md': 'r',
    'repo/B.txt': 'b',
    'repo/\u00e9t\u00e9.txt': 'e',
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
  const started = Date.now();
  const index = await watching(dir, { extensions: ['txt', 'md', 'x'], home });
  assert.ok(Date.now() - started < 20000, `the walk took ${Date.now() - started} ms`);
  assert.deepStrictEqual(await names(index, 'deep'), ['Deep.txt']);
  assert.deepStrictEqual(await names(index, 'ignored'), []);
  assert.deepStrictEqual(await names(index, 'readme'), ['README.md']);
  assert.deepStrictEqual(await names(index, 'b'), ['B.txt']);
  // "[é-z]" is the byte C3 and an empty range, as git reads it: "été.txt" starts with C3.
  assert.deepStrictEqual(await names(index, 'ete'), []);
  await index.close();
});

test('folders entering the scope while watching are walked and watched, and leaving it are dropped', async () => {
  const home = tree({
    'quiet/.metadata_never_index': '',
    'quiet/old-quiet.txt': 'o',
    'proj/build/made-early.txt': 'm',
    'proj/src.txt': 's',
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
  const index = await watching(dir, { extensions: ['txt'], home });
  assert.deepStrictEqual(await names(index, 'quiet'), []);
  assert.deepStrictEqual(await names(index, 'made'), []);

  fs.unlinkSync(path.join(home, 'quiet/.metadata_never_index'));
  await until(async () => (await names(index, 'old-quiet')).length === 1, 'the marker removed');
  fs.writeFileSync(path.join(home, 'quiet/new-quiet.txt'), 'n');
  await until(async () => (await names(index, 'new-quiet')).length === 1, 'a new file in the folder');

  fs.mkdirSync(path.join(home, 'proj/.git'));
  await until(async () => (await names(index, 'made-early')).length === 1, 'the folder became a work tree');
  fs.writeFileSync(path.join(home, 'proj/build/made-later.txt'), 'm');
  await until(async () => (await names(index, 'made-later')).length === 1, 'a new file in its build folder');

  fs.writeFileSync(path.join(home, 'quiet/.metadata_never_index'), '');
  await until(async () => (await names(index, 'quiet')).length === 0, 'the marker back');
  fs.writeFileSync(path.join(home, 'quiet/late-quiet.txt'), 'l');
  fs.writeFileSync(path.join(home, 'proj/src2.txt'), 's');
  // Events are reconciled in the order they happened: once the later file is in, the earlier one
  // in the quiet folder has been seen, and it must not be.
  await until(async () => (await names(index, 'src2')).length === 1, 'a later change elsewhere');
  assert.deepStrictEqual(await names(index, 'quiet'), []);
  await index.close();
});

test('process.exit() closes the index: the last change is saved', async () => {
  const home = tree({ 'first.txt': 'f' });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
  const lastEventId = () => BigInt(/"last_event_id": (\d+)/.exec(fs.readFileSync(path.join(dir, 'state.json'), 'utf8'))[1]);
  const script = `
    const fs = require('node:fs');
    const { Varnel, Phase } = require(process.env.VARNEL_NODE_MODULE);
    (async () => {
      const index = await Varnel.open(process.argv[1], { extensions: ['txt'], home: process.argv[2] });
      index.start();
      while (index.status().phase !== Phase.Watching) await new Promise((r) => setTimeout(r, 20));
      console.log(index.status().lastEventId);
      fs.writeFileSync(process.argv[2] + '/second.txt', 's');
      while ((await index.query('second', 5)).length === 0) await new Promise((r) => setTimeout(r, 20));
      process.exit(0);
    })();`;
  const { stdout } = child(script, dir, home);
  const scanned = BigInt(stdout.trim());
  assert.ok(lastEventId() > scanned, `state.json still at ${lastEventId()} (the scan ended at ${scanned})`);
  const index = await watching(dir, { extensions: ['txt'], home });
  assert.strictEqual(index.status().resumed, true);
  assert.deepStrictEqual(await names(index, 'second'), ['second.txt']);
  await index.close();
});

// What a kill, a tampered state or a full disk leaves behind must open to every file on the disk.
const stateFile = (dir) => path.join(dir, 'state.json');
const editState = (dir, edit) => fs.writeFileSync(stateFile(dir), edit(fs.readFileSync(stateFile(dir), 'utf8')));
const forgetScan = (dir) => editState(dir, (s) => s.replace('"scan_complete": true', '"scan_complete": false'));
const damageJournal = (dir) => fs.writeFileSync(path.join(dir, 'names', 'journal.wal'), Buffer.from([7, 1, 2, 3, 4, 5, 6, 7, 8]));
const setStoreAside = (dir) => fs.renameSync(path.join(dir, 'names'), path.join(dir, 'names.damaged'));
const keptFiles = (count) => Object.fromEntries(Array.from({ length: count }, (_, i) => [`d${i % 4}/kept-${i}.txt`, 'k']));
const keptNames = (count) => Array.from({ length: count }, (_, i) => `kept-${i}.txt`).sort();
// Trees older than the margin a resumed index walks again, so only a full walk brings their files
// back: made and aged once, while the tests above run; each test below takes its own.
const agedHomes = (async () => {
  const homes = Array.from({ length: 8 }, () => tree(keptFiles(40)));
  await pastTheReplayMargin(homes);
  return homes;
})();

test('every state a kill while setting a damaged store aside can leave opens to all files', async () => {
  // Each case leaves the directory as a kill at one step of the recovery does (the last one as the
  // steps in the wrong order would: the store moved, the state still saying the scan is complete).
  const cases = [
    ['before anything changed', (dir) => damageJournal(dir)],
    ['after the state forgot the scan', (dir) => { damageJournal(dir); forgetScan(dir); }],
    ['after the store was set aside', (dir) => { damageJournal(dir); forgetScan(dir); setStoreAside(dir); }],
    ['while the old store was removed', (dir) => {
      forgetScan(dir);
      for (const name of fs.readdirSync(path.join(dir, 'names')).filter((n) => n.endsWith('.seg'))) {
        fs.unlinkSync(path.join(dir, 'names', name));
      }
    }],
    ['after the store moved, before the state was saved', (dir) => setStoreAside(dir)],
  ];
  const homes = (await agedHomes).slice(0, cases.length);
  for (const [i, [what, leave]] of cases.entries()) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    await (await watching(dir, { extensions: ['txt'], home: homes[i] })).close();
    leave(dir);
    const { stdout, stderr } = child(reopenScript, dir, homes[i]);
    assert.deepStrictEqual(JSON.parse(stdout).hits, keptNames(40), `${what}: ${stderr}`);
  }
});

test('a kill at each rename while a damaged store is set aside leaves an index that opens to all files', async (t) => {
  if (spawnSync('strace', ['-V']).status !== 0) {
    t.skip('strace is not installed');
    return;
  }
  const home = (await agedHomes)[5];
  // strace kills the child at the entry of its nth rename (counted per thread): every step of the
  // recovery is a rename, from the engine's journal to the state file to the store's own.
  const renames = 'rename,renameat,renameat2';
  for (let n = 1; ; n++) {
    assert.ok(n < 50, 'the recovery never ran to its end');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    await (await watching(dir, { extensions: ['txt'], home })).close();
    damageJournal(dir);
    const killed = spawnSync('strace', ['-f', '-qq', '-o', '/dev/null', '-e', `trace=${renames}`,
      '-e', `inject=${renames}:signal=KILL:when=${n}`, process.execPath, '-e', reopenScript, dir, home],
    { env: process.env, encoding: 'utf8', timeout: 60000 });
    const ranToItsEnd = killed.stdout.includes('"hits"');
    if (!ranToItsEnd && killed.signal !== 'SIGKILL' && killed.status !== 137) {
      t.skip(`strace cannot trace here: ${killed.stderr}`);
      return;
    }
    const { stdout, stderr } = child(reopenScript, dir, home);
    assert.deepStrictEqual(JSON.parse(stdout).hits, keptNames(40), `killed at rename ${n}: ${stderr}`);
    if (ranToItsEnd) break;
  }
});

test('a state that cannot be true means a full walk', async () => {
  const cases = [
    // An event the system has not given yet: the changes made while closed would never come.
    ['an event from the future', (dir) => editState(dir, (s) => s.replace(/"last_event_id": \d+/,
      `"last_event_id": ${BigInt(Date.now() + 86400000) * 1000n}`))],
    ['a folder in place of state.json', (dir) => {
      fs.unlinkSync(stateFile(dir));
      fs.mkdirSync(path.join(stateFile(dir), 'inside'), { recursive: true });
    }],
  ];
  const homes = (await agedHomes).slice(6);
  for (const [i, [what, tamper]] of cases.entries()) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    await (await watching(dir, { extensions: ['txt'], home: homes[i] })).close();
    fs.writeFileSync(path.join(homes[i], 'kept-while-closed.txt'), 'k');
    tamper(dir);
    const { stdout, stderr } = child(reopenScript, dir, homes[i]);
    const seen = JSON.parse(stdout);
    assert.deepStrictEqual(seen, { phase: Phase.Watching, resumed: false, hits: [...keptNames(40), 'kept-while-closed.txt'].sort() },
      `${what}: ${stderr}`);
  }
});

test('a FIFO or a link at the state\'s temporary path neither holds the open nor carries the state elsewhere', async () => {
  const cases = [
    ['a FIFO', (tmp) => spawnSync('mkfifo', [tmp])],
    ['a link to a file of the user', (tmp, victim) => fs.symlinkSync(victim, tmp)],
  ];
  for (const [what, plant] of cases) {
    const home = tree({ 'kept-one.txt': '1' });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    const victim = path.join(home, 'notes.md');
    fs.writeFileSync(victim, 'the user\'s own bytes');
    plant(path.join(dir, 'state.json.tmp'), victim);
    // A bounded wait: an open held by the FIFO would never end.
    const out = spawnSync(process.execPath, ['-e', reopenScript, dir, home], { env: process.env, encoding: 'utf8', timeout: 30000 });
    assert.strictEqual(out.signal, null, `${what}: the open did not end`);
    assert.deepStrictEqual(JSON.parse(out.stdout), { phase: Phase.Watching, resumed: false, hits: ['kept-one.txt'] }, `${what}: ${out.stderr}`);
    assert.strictEqual(fs.readFileSync(victim, 'utf8'), 'the user\'s own bytes', what);
    assert.ok(fs.lstatSync(path.join(dir, 'state.json')).isFile(), what);
    assert.match(fs.readFileSync(path.join(dir, 'state.json'), 'utf8'), /"scan_complete": true/, what);
  }
});

test('a FIFO at the store\'s journal or data file, or a link at its lock, neither holds the open nor reaches the file it points at', async () => {
  const storeFile = (dir, suffix) => path.join(dir, 'names', fs.readdirSync(path.join(dir, 'names')).find((n) => n.endsWith(suffix)));
  const cases = [
    ['a FIFO at the journal', (dir) => { const file = path.join(dir, 'names', 'journal.wal'); fs.rmSync(file, { force: true }); spawnSync('mkfifo', [file]); }],
    ['a FIFO at a data file', (dir) => { const file = storeFile(dir, '.dat'); fs.rmSync(file); spawnSync('mkfifo', [file]); }],
    ['a link at the lock file', (dir, victim) => { const file = path.join(dir, 'names', '.kestrin.lock'); fs.rmSync(file); fs.symlinkSync(victim, file); }],
    ['a second name at the lock file', (dir, victim) => { const file = path.join(dir, 'names', '.kestrin.lock'); fs.rmSync(file); fs.linkSync(victim, file); }],
  ];
  for (const [what, plant] of cases) {
    const home = tree({ 'Documents/kept-one.txt': '1', 'kept-two.txt': '2' });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-idx-'));
    const index = await watching(dir, { extensions: ['txt'], home });
    await index.close();
    const victim = path.join(os.tmpdir(), `varnel-victim-${process.pid}-${Date.now()}`);
    fs.writeFileSync(victim, 'the user\'s own bytes');
    plant(dir, victim);
    // A bounded wait: an open held by the FIFO would never end.
    const out = spawnSync(process.execPath, ['-e', reopenScript, dir, home], { env: process.env, encoding: 'utf8', timeout: 30000 });
    assert.strictEqual(out.signal, null, `${what}: the open did not end`);
    const seen = JSON.parse(out.stdout);
    assert.strictEqual(seen.phase, Phase.Watching, `${what}: ${out.stderr}`);
    assert.deepStrictEqual(seen.hits, ['kept-one.txt', 'kept-two.txt'], `${what}: ${out.stderr}`);
    assert.strictEqual(fs.readFileSync(victim, 'utf8'), 'the user\'s own bytes', what);
    fs.rmSync(victim);
  }
});

test('a disk with room for one build rebuilds a damaged store', async (t) => {
  const home = tree(keptFiles(3000));
  const disk = fs.mkdtempSync(path.join(os.tmpdir(), 'varnel-disk-'));
  // In a private mount namespace, so the small disk goes with the child.
  const script = `
    const fs = require('node:fs');
    const path = require('node:path');
    const { execFileSync } = require('node:child_process');
    const { Varnel, Phase } = require(process.env.VARNEL_NODE_MODULE);
    const [disk, home] = process.argv.slice(1);
    const dir = path.join(disk, 'idx');
    async function settled() {
      const index = await Varnel.open(dir, { extensions: ['txt'], home });
      index.start();
      while (![Phase.Watching, Phase.Failed].includes(index.status().phase)) await new Promise((r) => setTimeout(r, 20));
      return index;
    }
    (async () => {
      let index = await settled();
      await index.close();
      const store = Number(execFileSync('du', ['-sk', path.join(dir, 'names')], { encoding: 'utf8' }).split('\\t')[0]) * 1024;
      fs.writeFileSync(path.join(dir, 'names', 'journal.wal'), Buffer.from([7, 1, 2, 3, 4, 5, 6, 7, 8]));
      // Room for the rebuild once the damaged store is gone, not beside it.
      const { bavail, bsize } = fs.statfsSync(disk);
      fs.writeFileSync(path.join(disk, 'ballast'), Buffer.alloc(Math.max(0, bavail * bsize - store * 1.5)));
      index = await settled();
      const status = index.status();
      await index.close().catch(() => {});
      console.log(JSON.stringify({ phase: status.phase, error: status.error, scanned: status.scannedFiles,
        copyKept: fs.existsSync(path.join(dir, 'names.damaged')) }));
    })();`;
  const out = spawnSync('unshare', ['-m', 'sh', '-c',
    'mount --make-rprivate / && mount -t tmpfs -o size=64m tmpfs "$0" && exec "$1" -e "$2" "$0" "$3"',
    disk, process.execPath, script, home], { env: process.env, encoding: 'utf8', timeout: 120000 });
  if (out.status !== 0 && !out.stdout) {
    t.skip(`this machine lets no test mount a small disk: ${out.stderr || out.error}`);
    return;
  }
  assert.deepStrictEqual(JSON.parse(out.stdout), { phase: Phase.Watching, scanned: 3000, copyKept: false }, out.stderr);
});
