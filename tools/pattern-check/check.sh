#!/bin/sh
# check.sh <scrubber-patterns>: installs the analyzer pinned by package-lock.json when it is missing
# (scripts/bootstrap does so too; once installed no network is needed), then checks every pattern.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$here/node_modules/recheck-linux-x64/recheck" ]; then
  (cd "$here" && npm ci --no-audit --no-fund) || { echo "the pattern check's analyzer is missing: run scripts/bootstrap" >&2; exit 1; }
fi
exec node "$here/check.js" "$1"
