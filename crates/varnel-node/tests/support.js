'use strict';
// What the module's tests share: a real file tree to index.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// A fresh folder under the system's temporary one holding `files` (relative path -> contents).
function tree(files, prefix = 'varnel-node-') {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  for (const [rel, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), body);
  }
  return root;
}

module.exports = { tree };
