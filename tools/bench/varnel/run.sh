#!/usr/bin/env bash
# The index beside the tools a Linux user would pick instead, in one run over the same generated
# tree: updatedb + plocate (build and substring queries) and fzf (fuzzy filter over a file list).
#   tools/bench/varnel/run.sh [files...]      (default: 1000000)
# VARNEL_BENCH_DIR holds the trees and indexes (default /tmp/varnel-bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="${VARNEL_BENCH_BUILD:-$root/build/release}"
work="${VARNEL_BENCH_DIR:-/tmp/varnel-bench}"
mkdir -p "$work"
if ! command -v plocate >/dev/null || ! command -v fzf >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y --no-install-recommends plocate fzf || true
fi
"$root/scripts/configure" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "${QEL_JOBS:-3}" --target varnel_bench varnel_query_bench varnel_node >/dev/null
mix=("r" "rep" "report" "rprt" "résumé")

# p50/p95 of the wall times (ms) of a command run once per query of the mix, several rounds.
peer_queries() {
  local label=$1; shift
  local times=()
  for round in 1 2 3; do
    for q in "${mix[@]}"; do
      local t0 t1
      t0=$(date +%s%N)
      "$@" "$q" >/dev/null 2>&1 || true
      t1=$(date +%s%N)
      times+=($(( (t1 - t0) / 1000 )))
    done
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" '{ v[NR] = $1 } END {
    printf "%s per query: p50 %.2f  p95 %.2f ms\n", label, v[int(NR * 0.5) + 1] / 1000, v[int(NR * 0.95) + 1] / 1000 }'
}

for files in "${@:-1000000}"; do
  tree="$work/home-$files"
  [ -d "$tree" ] || python3 "$root/tools/bench/varnel/generate.py" "$tree" --files "$files"
  tree=$(realpath "$tree")
  echo "== $files files ($(nproc) processors, load $(cut -d' ' -f1 /proc/loadavg))"
  "$build/tools/bench/varnel/varnel_bench" "$tree" "$work/index-$files" 10
  # The search alone (processor time per query), over the index just built.
  "$build/tools/bench/varnel/varnel_query_bench" "$tree" "$work/index-$files" 30
  node --expose-gc "$root/tools/bench/varnel/module.js" "$build/crates/varnel-node/libvarnel_node.node" "$tree" "$work/index-$files-node" 10
  if command -v updatedb >/dev/null; then
    db="$work/plocate-$files.db"
    /usr/bin/time -f "updatedb: %e s wall, %U s user, %S s sys, %M KiB peak" updatedb -l 0 -U "$tree" -o "$db"
    echo "plocate db: $(( $(stat -c %s "$db") / files )) bytes per file"
    peer_queries "plocate (20 hits)" plocate -d "$db" -i -l 20
  fi
  if command -v fzf >/dev/null; then
    list="$work/list-$files"
    find "$tree" -type f > "$list"
    fzf_filter() { fzf --filter "$1" < "$list"; }
    peer_queries "fzf --filter (reading the list)" fzf_filter
  fi
done
