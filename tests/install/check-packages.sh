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

has "$common" /usr/lib/rec22000/libfw_rtl.so /usr/lib/rec22000/libfw_net.so /usr/lib/rec22000/libfw_contract.so
has "$server" /usr/bin/rec-server /usr/bin/rec-seed /usr/bin/rec-admin /usr/lib/rec22000/librec_server_core.so \
  /usr/lib/systemd/system/rec-server.service /usr/lib/systemd/system/rec-server-backup.service \
  /usr/lib/systemd/system/rec-server-backup.timer \
  /etc/rec-server/rec-server.ini /etc/rec-server/database.ini /etc/rec-server/backup.ini
has "$desktop" /usr/bin/rec-host /usr/lib/rec22000/PKG_REC22000.so /usr/lib/rec22000/modules.ini \
  /usr/share/applications/rec-desktop.desktop /usr/share/icons/hicolor/scalable/apps/rec-desktop.svg \
  /usr/share/rec22000/ajuda/REC22000.html /usr/share/rec22000/ajuda/REC22001.html
# The libraries the module requires, which the host's catalogue names.
has "$desktop" /usr/lib/rec22000/libfw_ger.so /usr/lib/rec22000/libfw_lib.so /usr/lib/rec22000/libfw_qr.so
lacks "$desktop" /usr/bin/rec-server /usr/lib/rec22000/libfw_rtl.so
lacks "$server" /usr/bin/rec-host /usr/lib/rec22000/libfw_qr.so
lacks "$common" /usr/lib/rec22000/libfw_ger.so /usr/lib/rec22000/libfw_lib.so /usr/lib/rec22000/libfw_qr.so
dpkg-deb --fsys-tarfile "$desktop" | tar -xO ./usr/lib/rec22000/modules.ini | grep -qx '_qr=libfw_qr.so|1.0' ||
  fail "the desktop's catalogue does not name _qr"

# As Debian's own packages: a copyright file and a changelog of the package's
# version, and a manual page in Portuguese for every program.
for pkg in "$common" "$server" "$desktop"; do
  name="$(dpkg-deb -f "$pkg" Package)"; version="$(dpkg-deb -f "$pkg" Version)"
  has "$pkg" "/usr/share/doc/$name/copyright" "/usr/share/doc/$name/changelog.Debian.gz"
  dpkg-deb --fsys-tarfile "$pkg" | tar -xO "./usr/share/doc/$name/copyright" >"$work/copyright"
  head -n 1 "$work/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$name's copyright file is not in the machine-readable format"
  grep -q '^Files: \*$' "$work/copyright" && grep -q '^License: ' "$work/copyright" || fail "$name's copyright lacks Files or License"
  dpkg-deb --fsys-tarfile "$pkg" | tar -xO "./usr/share/doc/$name/changelog.Debian.gz" | gzip -dc >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "$name's changelog is not of version $version"
  for program in $(contents "$pkg" | sed -n 's|^/usr/bin/||p'); do
    page="/usr/share/man/man1/$program.1.gz"
    has "$pkg" "$page"
    dpkg-deb --fsys-tarfile "$pkg" | tar -xO ".$page" | gzip -dc >"$work/page"
    warnings="$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$work/page" 2>&1)"
    [ -z "$warnings" ] || fail "$page: $warnings"
    grep -A1 -x '.SH NOME' "$work/page" | grep -q "^$program \\\\- ..." || fail "$page has no name line"
    grep -qF -- '\-\-' "$work/page" || fail "$page shows no options"
    # Text encoded twice shows "ó" as "Ã³" (C3 83 C2 B3); a lost one as "??".
    if LC_ALL=C grep -q $'\xc3\x83\xc2\|??' "$work/page"; then fail "$page has mangled accents"; fi
  done
done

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
for f in rec-server.ini database.ini backup.ini; do
  grep -qx "/etc/rec-server/$f" "$work/control/conffiles" || fail "$f is not a conffile"
done

# The unit: its own user, the settings file, sandboxing.
dpkg-deb -x "$server" "$work/root"
unit="$(find "$work/root" -name rec-server.service | head -n 1)"
for line in 'User=rec-server' 'ExecStart=/usr/bin/rec-server --settings /etc/rec-server/rec-server.ini' \
            'StateDirectory=rec-server' 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'ProtectHome=yes' \
            'PrivateTmp=yes' 'CapabilityBoundingSet=' 'Type=notify' 'RestartPreventExitStatus=2 3 4' \
            'ExecReload=/bin/kill -HUP $MAINPID'; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
grep -qx 'WatchdogSec=[0-9][0-9]*s' "$unit" || fail "the unit has no watchdog"
# The server links libsystemd for sd_notify: its package depends on it.
grep -q 'libsystemd0' <<<"$(dpkg-deb -f "$server" Depends)" || fail "rec-server does not depend on libsystemd0"
# The daily backup: rec-admin as the service's user, on the settings file.
units="$(dirname "$unit")"
for line in 'User=rec-server' 'Type=oneshot' 'ExecStart=/usr/bin/rec-admin backup --settings /etc/rec-server/backup.ini' \
            'StateDirectory=rec-server' 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'CapabilityBoundingSet='; do
  grep -qx "$line" "$units/rec-server-backup.service" || fail "the backup unit lacks $line"
done
for line in 'OnCalendar=*-*-* 02:30:00' 'Persistent=true' 'WantedBy=timers.target'; do
  grep -qxF "$line" "$units/rec-server-backup.timer" || fail "the backup timer lacks $line"
done
grep -qx 'keep=[0-9][0-9]*' "$work/root/etc/rec-server/backup.ini" || fail "backup.ini sets no number of copies kept"
# systemd's own reading of them: unknown keys and bad values; the programs
# are not installed on this machine, which is all it may complain about.
if command -v systemd-analyze >/dev/null 2>&1; then
  complaints="$(cd "$units" && systemd-analyze verify --man=no rec-server.service rec-server-backup.service \
    rec-server-backup.timer 2>&1 | grep -v 'Command /usr/bin/rec-\(server\|admin\) is not executable' || true)"
  [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
fi

# The maintainer scripts run for real, over copies of the system's folders.
bash "$(dirname "$0")/run-maintainer-scripts.sh" "$work/control" "$work/root" "$work"

# The installed programs carry no path of the build machine.
for f in "$work/root/usr/bin/rec-server" "$work/root/usr/bin/rec-seed" "$work/root/usr/bin/rec-admin"; do
  readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -q "$build" && fail "$f keeps the build tree in its RPATH"
done

dpkg-deb -x "$desktop" "$work/desktop"
desktop-file-validate "$work/desktop/usr/share/applications/rec-desktop.desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=rec-host' "$work/desktop/usr/share/applications/rec-desktop.desktop" || fail "desktop entry"

echo "packages: $(basename "$common"), $(basename "$server"), $(basename "$desktop")"
