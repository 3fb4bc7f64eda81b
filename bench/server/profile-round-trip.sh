#!/usr/bin/env bash
# Instructions per Ping call on each side of the round trip, counted by
# callgrind: what the call costs in code, free of the machine's noise.
# Needs valgrind (scripts/install-deps.sh --bench) and a built tree.
#   bench/server/profile-round-trip.sh [BUILD_DIR]
# With REC_PROFILE_DIR the callgrind files stay there, for callgrind_annotate.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../../build}")"
command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/install-deps.sh --bench)" >&2; exit 2; }
if [ -n "${REC_PROFILE_DIR:-}" ]; then
  work="$REC_PROFILE_DIR"
  rm -rf "$work/bin" "$work"/*.out
  mkdir -p "$work"
else
  work="$(mktemp -d /tmp/rec-rt-profile.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi
# The benchmark starts rec-server from REC_BIN_DIR: a wrapper there runs it
# under callgrind too.
mkdir "$work/bin"
for f in "$build"/bin/*; do ln -s "$f" "$work/bin/"; done
rm "$work/bin/rec-server"
printf '#!/bin/sh\nexec valgrind --tool=callgrind --callgrind-out-file=%s/server.%%p.out %s/bin/rec-server "$@"\n' \
  "$work" "$build" > "$work/bin/rec-server"
chmod +x "$work/bin/rec-server"
# The seeded databases stay where the benchmark keeps them for this build.
export REC_BENCH_DIR="${REC_BENCH_DIR:-$build/bench-data}"
REC_BIN_DIR="$work/bin" valgrind --tool=callgrind --callgrind-out-file="$work/client.out" \
  "$build/bin/bench_server" --quick round_trip > "$work/bench.log" 2>&1 || { cat "$work/bench.log" >&2; exit 1; }
python3 "$here/callgrind_per_call.py" "$work/client.out" "$work"/server.*.out
