#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run the project.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

# --bench also installs the peer the benchmarks compare with (gRPC C++) and
# valgrind, which bench/server/profile-round-trip.sh counts instructions with.
with_bench=0
for arg in "$@"; do
  case "$arg" in
    --bench) with_bench=1 ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-ibase
  # the period's bar chart
  qt6-charts-dev
  libqt6opengl6-dev libgl-dev
  libmsgpack-cxx-dev libsodium-dev libsqlite3-dev sqlite3
  firebird-dev
  # TLS on the server link, io_uring, spreadsheet export
  libssl-dev openssl liburing-dev libxlsxwriter-dev
  # readiness, reloads and the watchdog of the server's service (sd_notify)
  libsystemd-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # multi-user database server
  firebird3.0-server firebird3.0-utils
  # desktop under a virtual display, screenshots, fonts; a small window
  # manager and a loopback VNC server for trying it by hand
  xvfb xauth x11-apps xkb-data x11-xkb-utils imagemagick fonts-dejavu-core locales
  openbox x11vnc vncsnapshot
  # reports checked as text and pictures
  poppler-utils
  # exported spreadsheets unpacked and read back by the tests
  unzip
  # Debian packages built and checked by the tests; their manual pages made
  # from each program's --help and read back with groff
  dpkg-dev fakeroot file desktop-file-utils help2man groff-base
  # Portuguese texts of the toolkit's own dialogs (file chooser, input boxes)
  qt6-translations-l10n
)

if [ "$with_bench" -eq 1 ]; then
  PACKAGES+=(libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc valgrind)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The Firebird package asks for a SYSDBA password; the project runs its own
  # private server instance, so the system one is left unconfigured.
  echo "firebird3.0-server shared/firebird/enabled boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# pt_BR locale for number and date formats
if ! locale -a 2>/dev/null | grep -qi '^pt_BR.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *pt_BR.UTF-8 UTF-8/pt_BR.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null || true
  fi
fi
echo "dependencies installed"
