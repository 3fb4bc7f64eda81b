#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a private
# Firebird server when Firebird is installed, and runs every suite under ctest.
# Extra arguments go to ctest (e.g. -L unit). REC_TEST_JOBS=N runs N suites at
# once (default: every CPU).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${REC_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [ -x "$root/scripts/firebird-server.sh" ] && [ -x /usr/sbin/firebird ]; then
  fbdir="$(mktemp -d /tmp/rec-fb.XXXXXX)"
  # Prints the settings the Firebird suites read (REC_FB_*) and stays up
  # until we stop it. The passwords stay in their 0600 files; the suites get
  # them in their environment only.
  # Its folder (databases, password files) goes with it, unless it failed
  # to start: then it stays, to be looked at.
  trap '"$root/scripts/firebird-server.sh" stop "$fbdir" || true; [ -z "${fb_started:-}" ] || rm -rf "$fbdir"' EXIT
  # Captured first, so a server that failed to start stops the run here.
  fb_settings="$("$root/scripts/firebird-server.sh" start "$fbdir")" ||
    { echo "test: the private Firebird server did not start (see $fbdir)" >&2; exit 1; }
  fb_started=1
  eval "$fb_settings"
  REC_FB_PASSWORD="$(head -n 1 "$REC_FB_PASSWORD_FILE")"
  REC_FB_APP_PASSWORD="$(head -n 1 "$REC_FB_APP_PASSWORD_FILE")"
  export REC_FB_PASSWORD REC_FB_APP_PASSWORD
fi

if [ -n "${REC_SANITIZE:-}" ]; then
  # A finding stops the process that met it (a server too), so the test
  # around it fails; the report is in that process's output or log.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:suppressions=$root/tests/sanitizer/tsan.supp}"
fi

cd "$build"
ctest --output-on-failure --parallel "${REC_TEST_JOBS:-$(nproc)}" "$@"
