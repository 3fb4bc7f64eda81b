#!/usr/bin/env bash
# The private Firebird server stopped and started again on its folder: the
# same port, passwords and databases, and the same settings printed.
set -euo pipefail
script="$1"
dir="$(mktemp -d /tmp/rec-fb-restart.XXXXXX)"
cleanup() { "$script" stop "$dir" 2>/dev/null || true; "$script" stop "$dir/raced" 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

first="$("$script" start "$dir")" || fail "first start"
eval "$first"
password="$(head -n 1 "$REC_FB_PASSWORD_FILE")"
app_password="$(head -n 1 "$REC_FB_APP_PASSWORD_FILE")"
db="$REC_FB_HOST/$REC_FB_PORT:$REC_FB_DIR/kept.fdb"
isql-fb -q <<SQL >/dev/null || fail "could not create a database"
CREATE DATABASE '$db' USER '$REC_FB_USER' PASSWORD '$password';
CREATE TABLE KEPT (N INTEGER);
INSERT INTO KEPT VALUES (4217);
COMMIT;
SQL

"$script" stop "$dir" 2>/dev/null
[ ! -f "$dir/firebird.pid" ] || fail "stop left the pid file"
# Gone, or a zombie nothing reaps (some containers' init).
state="$(awk '{print $3}' "/proc/$REC_FB_PID/stat" 2>/dev/null || true)"
[ -z "$state" ] || [ "$state" = Z ] || fail "stop left the server running"

second="$("$script" start "$dir")" || fail "second start"
[ "$(grep -v REC_FB_PID <<<"$first")" = "$(grep -v REC_FB_PID <<<"$second")" ] ||
  fail "the second start printed other settings: $second"
eval "$second"
[ "$(head -n 1 "$REC_FB_PASSWORD_FILE")" = "$password" ] || fail "SYSDBA's password changed"
[ "$(head -n 1 "$REC_FB_APP_PASSWORD_FILE")" = "$app_password" ] || fail "the application user's password changed"
kept="$(isql-fb -q -user "$REC_FB_USER" -password "$password" "$db" <<<"SELECT N FROM KEPT;")" ||
  fail "the database is gone after the restart"
grep -qw 4217 <<<"$kept" || fail "the row is gone after the restart: $kept"
isql-fb -q -user "$REC_FB_APP_USER" -password "$app_password" "$db" <<<"SELECT 1 FROM RDB\$DATABASE;" >/dev/null ||
  fail "the application user cannot log in after the restart"

# A start while it runs is refused; so is one on a port another program took.
"$script" start "$dir" >/dev/null 2>&1 && fail "a second server started on the same folder"
"$script" stop "$dir" 2>/dev/null
python3 -c 'import socket,sys,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(30)' "$REC_FB_PORT" &
squatter=$!
for _ in $(seq 1 50); do (exec 3<>"/dev/tcp/127.0.0.1/$REC_FB_PORT") 2>/dev/null && break; sleep 0.1; done
if "$script" start "$dir" >/dev/null 2>"$dir/taken.log"; then kill "$squatter"; fail "started on a port in use"; fi
kill "$squatter"; wait "$squatter" 2>/dev/null || true
grep -q "port $REC_FB_PORT .* taken" "$dir/taken.log" || fail "no clear message for a taken port: $(cat "$dir/taken.log")"

# A first start whose port another program binds before the server does
# (bound, not listening: no check beforehand can see it) tries another.
raced="$dir/raced"
python3 -c 'import socket,sys,time
s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1], flush=True); time.sleep(60)' >"$dir/held.port" &
holder=$!
for _ in $(seq 1 50); do [ -s "$dir/held.port" ] && break; sleep 0.1; done
held="$(cat "$dir/held.port")"
third="$(REC_FB_FIRST_PORT="$held" "$script" start "$raced" 2>"$dir/raced.log")" ||
  { kill "$holder"; fail "a first start on a taken port gave up: $(cat "$dir/raced.log")"; }
kill "$holder"; wait "$holder" 2>/dev/null || true
"$script" stop "$raced" 2>/dev/null
grep -q "port $held was taken as the server started; trying another" "$dir/raced.log" ||
  fail "no word of the taken port: $(cat "$dir/raced.log")"
grep -q "REC_FB_PORT=$held\$" <<<"$third" && fail "it claims the taken port: $third"
grep -q "Address already in use" "$raced/firebird.log" || fail "the race did not happen: $(cat "$raced/firebird.log")"
echo "restarted on port $REC_FB_PORT with the same users and databases; a first start passed a taken port"
