#!/usr/bin/env bash
# Installs the build into a temporary prefix, then from there only: seeds a
# database, starts the installed application server and opens the history
# screen in the installed host (offscreen), and checks that the screen opened.
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/rec-install.XXXXXX)"
server_pid=""; host_pid=""
cleanup() {
  for pid in $host_pid $server_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $host_pid $server_pid; do wait "$pid" 2>/dev/null || true; done
  if [ "${keep:-0}" = 1 ]; then echo "left in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; keep=1; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install (see $work/install.log)"

# What a working installation holds.
for f in bin/rec-host bin/rec-server bin/rec-seed bin/rec-admin \
         lib/rec22000/PKG_REC22000.so lib/rec22000/modules.ini \
         lib/rec22000/libfw_rtl.so lib/rec22000/libfw_vcl.so lib/rec22000/librec_server_core.so \
         lib/rec22000/libfw_ger.so lib/rec22000/libfw_lib.so lib/rec22000/libfw_qr.so \
         lib/systemd/system/rec-server.service etc/rec-server/rec-server.ini \
         lib/systemd/system/rec-server-backup.service lib/systemd/system/rec-server-backup.timer \
         etc/rec-server/database.ini etc/rec-server/backup.ini var/lib/rec-server \
         share/man/man1/rec-server.1.gz share/man/man1/rec-seed.1.gz share/man/man1/rec-admin.1.gz \
         share/man/man1/rec-host.1.gz share/doc/rec-server/copyright share/doc/rec-server/changelog.Debian.gz \
         share/applications/rec-desktop.desktop share/icons/hicolor/scalable/apps/rec-desktop.svg \
         share/rec22000/schema/sqlite.sql share/rec22000/schema/firebird.sql \
         share/rec22000/ajuda/REC22000.html share/rec22000/ajuda/REC22001.html \
         share/rec22000/ajuda/REC22000-exclusoes.html share/rec22000/ajuda/principal.html \
         share/rec22000/ajuda/pesquisa.html; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done

# Nothing installed may still point into the build tree, and every library an
# installed program or module needs must resolve inside the prefix or the system.
for f in "$prefix"/bin/* "$prefix"/lib/rec22000/*.so; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -q "$build"; then fail "$f keeps the build tree in its RPATH"; fi
  if env -u LD_LIBRARY_PATH ldd "$f" | grep -q 'not found'; then
    env -u LD_LIBRARY_PATH ldd "$f" | grep 'not found' >&2
    fail "$f has unresolved libraries"
  fi
done

# The installed schema scripts create a database with each engine's own tool.
sqlite3 "$work/by-hand.db" <"$prefix/share/rec22000/schema/sqlite.sql" || fail "sqlite.sql does not run in sqlite3"
[ "$(sqlite3 "$work/by-hand.db" "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('EMPRESA','HISTRENEGOFIN','CONTAREC')")" = 3 ] ||
  fail "sqlite.sql made no EMPRESA, HISTRENEGOFIN, CONTAREC"
if [ -n "${REC_FB_HOST:-}" ] && [ -n "${REC_FB_PASSWORD_FILE:-}" ]; then
  fb_db="$REC_FB_HOST/$REC_FB_PORT:$REC_FB_DIR/install-check-$$.fdb"
  fb_password="$(head -n 1 "$REC_FB_PASSWORD_FILE")"
  isql-fb -q <<<"CREATE DATABASE '$fb_db' USER '$REC_FB_USER' PASSWORD '$fb_password' DEFAULT CHARACTER SET UTF8;" ||
    fail "could not create a Firebird database for the script"
  ISC_USER="$REC_FB_USER" ISC_PASSWORD="$fb_password" isql-fb -q -bail \
    -i "$prefix/share/rec22000/schema/firebird.sql" "$fb_db" >"$work/isql.log" 2>&1 ||
    fail "firebird.sql does not run in isql-fb: $(cat "$work/isql.log")"
  tables="$(ISC_USER="$REC_FB_USER" ISC_PASSWORD="$fb_password" isql-fb -q "$fb_db" <<<"SHOW TABLES;")"
  for t in EMPRESA HISTRENEGOFIN CONTAREC; do grep -qw "$t" <<<"$tables" || fail "firebird.sql made no $t"; done
  ISC_USER="$REC_FB_USER" ISC_PASSWORD="$fb_password" isql-fb -q "$fb_db" <<<"DROP DATABASE;" || true
elif [ "${CI:-}" = true ]; then
  fail "REC_FB_* not set: the Firebird schema script was not tried"
fi

# From here on the build tree is out of sight.
export PATH="$prefix/bin:/usr/bin:/bin"
unset LD_LIBRARY_PATH REC_BIN_DIR REC_LIB_DIR
cd "$work"

umask 077
head -c 18 /dev/urandom | base64 | tr -d '/+=\n' >"$work/password"
rec-seed --engine sqlite --path "$work/rec.db" --password-file "$work/password" >"$work/operators.txt" ||
  fail "installed rec-seed"
operator="$(grep -E '^  [^ ]+ \(.*\): empresas' "$work/operators.txt" | grep -v 'sem acesso' | head -n 1 | awk '{print $1}')"
[ -n "$operator" ] || fail "no operator in the seed's output"

# The port a server started in the background prints, once it listens.
listening_port() {  # listening_port PID OUTPUT LOG
  local port=""
  for _ in $(seq 1 200); do
    # The background shell may not have made the output file yet.
    [ -f "$2" ] && port="$(sed -n 's/^listening on .*:\([0-9][0-9]*\)$/\1/p' "$2" | head -n 1)"
    [ -n "$port" ] && break
    kill -0 "$1" 2>/dev/null || fail "installed rec-server exited: $(cat "$3")"
    sleep 0.1
  done
  [ -n "$port" ] || fail "installed rec-server gave no port within 20 s"
  echo "$port"
}

# The prefix's settings name files of the prefix only: its server reads the
# prefix's database settings, and the daily backup writes into its data folder.
etc="$prefix/etc/rec-server"; data="$prefix/var/lib/rec-server"
outside="$(grep -hE '^[^;].*(/etc/rec-server|/var/lib/rec-server)' "$etc"/*.ini | grep -vF "=$prefix/" || true)"
[ -z "$outside" ] || fail "settings point outside the prefix: $outside"
[ "$(stat -c %a "$data")" = 700 ] || fail "the prefix's data folder is not 0700"
rec-seed --engine sqlite --path "$data/rec.db" --password-file "$work/password" >/dev/null || fail "seeding the prefix's database"
rec-server --settings "$etc/rec-server.ini" --port 0 >"$work/prefix-server.out" 2>"$work/prefix-server.log" &
server_pid=$!
listening_port "$server_pid" "$work/prefix-server.out" "$work/prefix-server.log" >/dev/null
grep -qF "banco sqlite:$data/rec.db" "$work/prefix-server.log" ||
  fail "the prefix's server did not use the prefix's database: $(cat "$work/prefix-server.log")"
kill -TERM "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
rec-admin backup --settings "$etc/backup.ini" >"$work/backup.out" 2>&1 || fail "the prefix's backup: $(cat "$work/backup.out")"
ls "$data"/backups/rec-*.db >/dev/null 2>&1 || fail "no dated backup in $data/backups: $(cat "$work/backup.out")"

# Over TLS, as the demo runs: a self-signed certificate the host trusts.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=rec-server" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null ||
  fail "openssl could not make a certificate"
rec-server --listen 127.0.0.1 --port 0 --db-engine sqlite --db-path "$work/rec.db" \
  --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" \
  >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
port="$(listening_port "$server_pid" "$work/server.out" "$work/server.log")"

REC_NET_TLS_CA_FILE="$work/cert.pem" QT_QPA_PLATFORM=offscreen rec-host --server "127.0.0.1:$port" --operator "$operator" \
  --password-file "$work/password" --db-engine sqlite --db-path "$work/rec.db" \
  --settings "$work/host.ini" --auto-login --open REC22000 >"$work/host.out" 2>"$work/host.log" &
host_pid=$!
for _ in $(seq 1 300); do
  grep -q '^rec-host: tela REC22000 aberta$' "$work/host.log" && break
  kill -0 "$host_pid" 2>/dev/null || fail "installed rec-host exited: $(cat "$work/host.log")"
  sleep 0.1
done
grep -q '^rec-host: tela REC22000 aberta$' "$work/host.log" || fail "the history screen did not open within 30 s: $(cat "$work/host.log")"

# The host ends on SIGTERM like on its Sair menu.
kill -TERM "$host_pid"
for _ in $(seq 1 100); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$host_pid" 2>/dev/null; then fail "installed rec-host did not stop on SIGTERM"; fi
wait "$host_pid" 2>/dev/null || true
host_pid=""
# The link the host used was TLS 1.3 with the certificate it was given.
tls="$(openssl s_client -connect "127.0.0.1:$port" -CAfile "$work/cert.pem" -verify_return_error -brief </dev/null 2>&1 || true)"
grep -q 'Protocol version: TLSv1.3' <<<"$tls" || fail "the installed server does not speak TLS 1.3: $tls"
echo "installed into $prefix: server on port $port over TLS, history screen opened as $operator"
