#!/usr/bin/env bash
# Configures and builds the project into build/ (or $REC_BUILD_DIR).
#   build.sh                 everything: libraries, programs, tests, benchmarks
#   build.sh TARGET...       only these targets and what they need
# REC_WERROR=1 turns warnings into errors (developers and CI do).
# REC_BUILD_QUIET=1 shows one progress line instead of every compile line.
# REC_SANITIZE=address,undefined (or thread) builds with sanitizers; give such
# a build its own REC_BUILD_DIR.
# REC_BUILD_JOBS=N compiles N files at once (default: every CPU), for machines
# shared by several builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${REC_BUILD_DIR:-$root/build}"
werror=OFF
jobs="${REC_BUILD_JOBS:-$(nproc)}"
[ "${REC_WERROR:-0}" = 1 ] && werror=ON

configure_log="$(mktemp)"
trap 'rm -f "$configure_log"' EXIT
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DREC_WERROR="$werror" -DREC_SANITIZE="${REC_SANITIZE:-}" >"$configure_log" 2>&1 || { cat "$configure_log" >&2; exit 1; }

targets=()
for t in "$@"; do targets+=(--target "$t"); done

if [ "${REC_BUILD_QUIET:-0}" != 1 ]; then
  cmake --build "$build" --parallel "$jobs" "${targets[@]}"
  exit 0
fi

# Quiet: ninja's "[done/total]" prefix becomes one line that updates itself;
# the full output is kept and shown only when the build fails.
log="$build/last-build.log"
set +e
cmake --build "$build" --parallel "$jobs" "${targets[@]}" 2>&1 | tee "$log" |
  awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), p, "/"); printf "\rCompilando: %d de %d", p[1], p[2]; shown = 1; fflush() }
       END { if (shown) printf "\n" }'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "A compilação falhou; as últimas linhas (o registro completo está em $log):" >&2
  grep -v '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 40 >&2
  exit "$status"
fi
