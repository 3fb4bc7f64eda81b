#!/usr/bin/env bash
# Runs the server package's maintainer scripts as dpkg would (install, an
# upgrade, purge, a new install) over copies of /etc, /var/lib, /var/log and
# an empty /run, in a mount namespace of their own: nothing of this machine
# changes. They must print nothing but purge's note, make the user and the
# folders, keep the data on purge and leave no file to an unknown owner.
# Needs root; says so and does nothing without it.
#   run-maintainer-scripts.sh CONTROL_DIR PACKAGE_ROOT WORK_DIR
set -euo pipefail
control="$1"; package_root="$2"; work="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "note: not root, or no mount namespace: the maintainer scripts were not run" >&2
  exit 0
fi
getent passwd rec-server >/dev/null && fail "this machine has a rec-server user already; the check needs a machine without it"

fake="$work/system"
mkdir -p "$fake/varlib" "$fake/varlog"
cp -a /etc "$fake/etc"
cp -a "$package_root/etc/rec-server" "$fake/etc/"
cp -a "$package_root/etc/rec-server" "$fake/etc.package"  # what a new install unpacks
marker="rec-maintainer-test-$$"
touch "$fake/etc/$marker"

unshare -m bash -s "$control" "$fake" "$marker" <<'INSIDE' || fail "see above"
set -euo pipefail
control="$1"; fake="$2"; marker="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }
mount --make-rprivate /
mount --bind "$fake/etc" /etc
mount --bind "$fake/varlib" /var/lib
mount --bind "$fake/varlog" /var/log
mount -t tmpfs tmpfs /run
[ -f "/etc/$marker" ] || fail "/etc is not the copy; nothing was run"

orphans() { find /etc /var/lib \( -nouser -o -nogroup \) -print 2>/dev/null | sort; }
before="$(orphans)"
quiet() {  # quiet SCRIPT ARGS...: runs it, which must print nothing
  local out
  out="$(sh "$control/$1" "${@:2}" 2>&1)" || fail "$* failed: $out"
  [ -z "$out" ] || fail "$* printed: $out"
}

quiet postinst configure
entry="$(getent passwd rec-server)" || fail "postinst made no rec-server user"
[ "$(cut -d: -f6 <<<"$entry")" = /var/lib/rec-server ] || fail "the user's home is not the data folder: $entry"
getent group rec-server >/dev/null || fail "postinst made no rec-server group"
[ "$(stat -c '%U:%G %a' /var/lib/rec-server)" = "rec-server:rec-server 700" ] || fail "data folder: $(stat -c '%U:%G %a' /var/lib/rec-server)"
[ "$(stat -c '%U:%G %a' /etc/rec-server)" = "root:rec-server 750" ] || fail "settings folder: $(stat -c '%U:%G %a' /etc/rec-server)"
for f in rec-server.ini database.ini backup.ini; do
  [ "$(stat -c '%U:%G %a' "/etc/rec-server/$f")" = "root:rec-server 640" ] || fail "$f: $(stat -c '%U:%G %a' "/etc/rec-server/$f")"
done
quiet postinst configure 0.1.0  # an upgrade runs it again

# What an administrator adds: the database, backups, TLS keys, a password file.
install -d -o rec-server -g rec-server -m 0700 /var/lib/rec-server/backups /var/lib/rec-server/tls
for f in rec.db backups/rec-20270101-023000.db tls/key.pem; do
  install -o rec-server -g rec-server -m 0600 /dev/null "/var/lib/rec-server/$f"
  echo "kept" >"/var/lib/rec-server/$f"
done
install -o root -g rec-server -m 0640 /dev/null /etc/rec-server/db-password

quiet prerm remove
quiet postrm remove
[ -f /var/lib/rec-server/rec.db ] || fail "remove took the database"
# dpkg removes the conffiles, then runs postrm purge.
while read -r conffile; do rm -f "$conffile"; done <"$control/conffiles"
note="$(sh "$control/postrm" purge 2>&1)" || fail "postrm purge failed: $note"
grep -q '/var/lib/rec-server' <<<"$note" || fail "purge does not say where the data stayed: $note"
for f in rec.db backups/rec-20270101-023000.db tls/key.pem; do
  [ "$(cat "/var/lib/rec-server/$f" 2>/dev/null)" = kept ] || fail "purge took /var/lib/rec-server/$f"
done
[ ! -e /etc/rec-server ] || fail "purge left /etc/rec-server: $(ls -la /etc/rec-server)"
[ "$(orphans)" = "$before" ] || fail "purge left files of an unknown owner: $(comm -13 <(echo "$before") <(orphans))"

# Installed again after the purge: the same user and the data it owns.
mkdir -p /etc/rec-server
cp "$fake/etc.package/"* /etc/rec-server/
quiet postinst configure
[ "$(stat -c %U /var/lib/rec-server/rec.db)" = rec-server ] || fail "the kept database lost its owner"
INSIDE

[ ! -e "/etc/$marker" ] || fail "the real /etc was changed"
getent passwd rec-server >/dev/null && fail "the real machine got a rec-server user"
echo "maintainer scripts: silent, user and folders made, purge kept the data"
