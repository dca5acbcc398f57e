#!/bin/sh
# e2e.sh <qel-link> <fake service folder> <work folder>: lays out a resources folder as the app ships it
# (node/bin/node, agent-service/dist/cli.js) around the system's node and the fake service, then runs
# the end-to-end checks of qel-link.
set -eu
link=$1 fake=$2 work=$3
if [ ! -d "$fake/node_modules/ws" ]; then
  (cd "$fake" && npm ci --no-audit --no-fund) || { echo "the fake service's packages are missing: run scripts/bootstrap" >&2; exit 1; }
fi
rm -rf "$work"
mkdir -p "$work/resources/node/bin" "$work/resources/agent-service/dist"
ln -s "$(readlink -f "$(command -v node)")" "$work/resources/node/bin/node"
ln -s "$(readlink -f "$fake/cli.js")" "$work/resources/agent-service/dist/cli.js"
exec "$link" e2e "$work/resources" "$work/run"
