#!/usr/bin/env bash
# Builds the Debian packages with CPack and reads them back: names, what each
# holds and depends on, and the server's maintainer scripts and service unit.
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/rec-packages.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }

deb() { ls "$work"/out/"$1"_*.deb 2>/dev/null | head -n 1; }
common="$(deb rec-common)"; server="$(deb rec-server)"; desktop="$(deb rec-desktop)"
[ -n "$common" ] && [ -n "$server" ] && [ -n "$desktop" ] || { ls -l "$work/out" >&2; fail "expected rec-common, rec-server and rec-desktop"; }

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
has() {  # has PACKAGE PATH...
  local pkg="$1"; shift
  local list; list="$(contents "$pkg")"
  for p in "$@"; do grep -qx "$p" <<<"$list" || fail "$(basename "$pkg") lacks $p"; done
}
lacks() {
  local pkg="$1"; shift
  local list; list="$(contents "$pkg")"
  for p in "$@"; do if grep -qx "$p" <<<"$list"; then fail "$(basename "$pkg") should not hold $p"; fi; done
}

has "$common" /usr/lib/rec22000/libfw_rtl.so /usr/lib/rec22000/libfw_net.so
has "$server" /usr/bin/rec-server /usr/bin/rec-seed /usr/lib/rec22000/librec_server_core.so \
  /usr/lib/systemd/system/rec-server.service /etc/rec-server/rec-server.ini /etc/rec-server/database.ini
has "$desktop" /usr/bin/rec-host /usr/lib/rec22000/PKG_REC22000.so /usr/lib/rec22000/modules.ini \
  /usr/share/applications/rec-desktop.desktop /usr/share/icons/hicolor/scalable/apps/rec-desktop.svg \
  /usr/share/rec22000/ajuda/REC22000.html /usr/share/rec22000/ajuda/REC22001.html
lacks "$desktop" /usr/bin/rec-server /usr/lib/rec22000/libfw_rtl.so
lacks "$server" /usr/bin/rec-host

# Dependencies: both sides on the same common package, and on the system's libraries.
for pkg in "$server" "$desktop"; do
  depends="$(dpkg-deb -f "$pkg" Depends)"
  grep -q 'rec-common (= ' <<<"$depends" || fail "$(basename "$pkg") does not depend on rec-common: $depends"
  grep -q 'libqt6core6' <<<"$depends" || fail "$(basename "$pkg") lacks the Qt dependency: $depends"
done

# The server's maintainer scripts: its own system user, no start before the database exists.
dpkg-deb -e "$server" "$work/control"
for s in postinst prerm postrm; do
  [ -x "$work/control/$s" ] || fail "rec-server has no executable $s"
  sh -n "$work/control/$s" || fail "rec-server $s is not valid sh"
done
grep -q 'adduser --system' "$work/control/postinst" || fail "postinst does not create the system user"
grep -q 'conffiles' <(ls "$work/control") || fail "rec-server has no conffiles"
grep -qx '/etc/rec-server/rec-server.ini' "$work/control/conffiles" || fail "rec-server.ini is not a conffile"

# The unit: its own user, the settings file, sandboxing.
dpkg-deb -x "$server" "$work/root"
unit="$(find "$work/root" -name rec-server.service | head -n 1)"
for line in 'User=rec-server' 'ExecStart=/usr/bin/rec-server --settings /etc/rec-server/rec-server.ini' \
            'StateDirectory=rec-server' 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'ProtectHome=yes' \
            'PrivateTmp=yes' 'CapabilityBoundingSet='; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
# systemd's own reading of it: unknown keys and bad values; the program itself
# is not installed on this machine, which is all it may complain about.
if command -v systemd-analyze >/dev/null 2>&1; then
  complaints="$(systemd-analyze verify --man=no "$unit" 2>&1 | grep -v 'Command /usr/bin/rec-server is not executable' || true)"
  [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
fi

# The installed programs carry no path of the build machine.
for f in "$work/root/usr/bin/rec-server" "$work/root/usr/bin/rec-seed"; do
  readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -q "$build" && fail "$f keeps the build tree in its RPATH"
done

dpkg-deb -x "$desktop" "$work/desktop"
desktop-file-validate "$work/desktop/usr/share/applications/rec-desktop.desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=rec-host' "$work/desktop/usr/share/applications/rec-desktop.desktop" || fail "desktop entry"

echo "packages: $(basename "$common"), $(basename "$server"), $(basename "$desktop")"
