#!/usr/bin/env bash
# Runs the index benchmark beside fdfind, updatedb + plocate and fzf over generated trees.
#   tools/bench/varnel/run.sh [files...]      (default: 100000)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/build/release"
work="${VARNEL_BENCH_DIR:-/tmp/varnel-bench}"
if ! command -v fdfind >/dev/null || ! command -v plocate >/dev/null || ! command -v fzf >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y --no-install-recommends fd-find plocate fzf || true
fi
"$root/scripts/configure" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "${QEL_JOBS:-4}" --target varnel_bench varnel_node >/dev/null
for files in "${@:-100000}"; do
  tree="$work/home-$files"
  [ -d "$tree" ] || python3 "$root/tools/bench/varnel/generate.py" "$tree" --files "$files"
  echo "== $files files"
  "$build/tools/bench/varnel/varnel_bench" "$tree" "$work/index-$files"
  node "$root/tools/bench/varnel/module.js" "$build/crates/varnel-node/libvarnel_node.node" "$tree" "$work/index-$files-node"
  if command -v fdfind >/dev/null; then
    /usr/bin/time -f "fdfind walk: %e s, %M KiB" fdfind -u . "$tree" >/dev/null
  fi
  if command -v updatedb >/dev/null; then
    /usr/bin/time -f "updatedb: %e s" updatedb -l 0 -U "$tree" -o "$work/plocate-$files.db"
    echo "plocate db: $(stat -c %s "$work/plocate-$files.db") bytes"
    /usr/bin/time -f "plocate report: %e s" plocate -d "$work/plocate-$files.db" report >/dev/null
  fi
  if command -v fzf >/dev/null; then
    find "$tree" -type f > "$work/list-$files"
    for q in rprt report "résumé"; do
      /usr/bin/time -f "fzf --filter $q: %e s, %M KiB" fzf --filter "$q" < "$work/list-$files" >/dev/null
    done
  fi
done
