#!/usr/bin/env bash
# A private Firebird 3 server for tests and demos, without systemd.
#   firebird-server.sh start DIR   starts it with its own configuration in DIR,
#                                  on a free loopback port, with random SYSDBA
#                                  and application-user passwords kept in 0600
#                                  files; prints `export` lines on stdout that
#                                  say where they are (never the passwords).
#                                  On a DIR it made before, starts that server
#                                  again: same port, users, passwords and
#                                  databases, the same lines printed.
#                                  REC_FB_FIRST_PORT: the port a first start
#                                  tries first; another program that takes a
#                                  port as the server starts makes it try
#                                  another, a few times.
#   firebird-server.sh stop DIR    stops it (SIGTERM) and waits; DIR is kept.
# Everything else goes to stderr, so `eval "$(firebird-server.sh start DIR)"` works.
set -euo pipefail

FB_LIB="${REC_FB_LIB:-/usr/lib/x86_64-linux-gnu/firebird/3.0}"
FB_ETC="${REC_FB_ETC:-/etc/firebird/3.0}"
FB_SERVER="${REC_FB_SERVER:-/usr/sbin/firebird}"
ISQL="${REC_FB_ISQL:-isql-fb}"

say() { echo "firebird-server: $*" >&2; }
die() { say "$*"; exit 1; }

random_secret() {
  # Letters and digits only: safe inside SQL quotes and shell words.
  local s=""
  while [ "${#s}" -lt 24 ]; do
    s="$s$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
  done
  printf '%s' "${s:0:24}"
}

# Alive and not a zombie: where nothing reaps orphans (some containers'
# init), an ended server stays in the process table.
running() {
  local state
  state="$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Listening sockets of process PID on PORT: its descriptors name the socket's
# inode, which /proc/net/tcp lists for the port. Another program listening
# there is not the server.
owns_port() {
  local pid="$1" hex inode
  hex="$(printf '%04X' "$2")"
  for inode in $(awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { print $10 }' \
                   /proc/net/tcp /proc/net/tcp6 2>/dev/null); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}

# Below the range the kernel hands out for port 0 and outgoing connections,
# so servers and clients of the tests never take the port from under us.
free_port() {
  local port tries=0 low span
  low="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
  span=$(( low - 20000 ))
  [ "$span" -ge 1000 ] || span=40000
  while [ "$tries" -lt 200 ]; do
    port=$(( 20000 + RANDOM % span ))
    if ! port_in_use "$port"; then echo "$port"; return 0; fi
    tries=$(( tries + 1 ))
  done
  die "no free loopback port found"
}

# Runs SQL through isql in embedded mode on the private configuration.
embedded_isql() {
  local db="$1"
  FIREBIRD="$root" FIREBIRD_LOCK="$lock" "$ISQL" -q -user SYSDBA "$db" >>"$dir/isql.log" 2>&1
}

# A DIR a first start finished with: its configuration, user database and
# password files are all there.
made_before() {
  [ -f "$root/firebird.conf" ] && [ -f "$dir/security3.fdb" ] &&
    [ -f "$dir/sysdba.password" ] && [ -f "$dir/app.password" ]
}

start() {
  dir="$(mkdir -p "$1" && cd "$1" && pwd)"
  root="$dir/root"; lock="$dir/lock"; data="$dir/data"
  [ -x "$FB_SERVER" ] || die "Firebird server not installed ($FB_SERVER)"
  if [ -f "$dir/firebird.pid" ] && running "$(cat "$dir/firebird.pid")"; then
    die "a server is already running for $dir (pid $(cat "$dir/firebird.pid"))"
  fi
  if made_before; then
    restart
  else
    first_start
  fi
}

# The server of an earlier start, on its port, with its users and databases.
restart() {
  local port
  port="$(sed -n 's/^RemoteServicePort = \([0-9][0-9]*\)$/\1/p' "$root/firebird.conf")"
  [ -n "$port" ] || die "no port in $root/firebird.conf"
  port_in_use "$port" && die "port $port of $dir is taken by another program"
  launch "$port" || die "port $port of $dir is taken by another program"
}

# The private configuration, on `port`.
write_configuration() {
  local port="$1"
  cat >"$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
IpcName = rec_fb_$port
SecurityDatabase = $dir/security3.fdb
DatabaseAccess = Restrict $data
ServerMode = Super
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
CONF
}

first_start() {
  mkdir -p "$root/intl" "$lock" "$data"
  chmod 700 "$dir"

  # The server reads everything below FIREBIRD; share the binaries, keep
  # configuration and the user database private.
  ln -sfn "$FB_LIB/plugins" "$root/plugins"
  ln -sfn "$FB_LIB/UDF" "$root/UDF"
  ln -sfn "$FB_LIB/lib" "$root/lib"
  ln -sfn "$FB_LIB/firebird.msg" "$root/firebird.msg"
  cp -f "$FB_ETC/plugins.conf" "$root/plugins.conf"
  # fbintl.conf names its library relative to itself: both must be real here.
  cp -f "$FB_LIB/intl/libfbintl.so" "$root/intl/libfbintl.so"
  cp -f "$FB_ETC/fbintl.conf" "$root/intl/fbintl.conf"

  local port password app_password
  port="${REC_FB_FIRST_PORT:-$(free_port)}"
  password="$(random_secret)"
  app_password="$(random_secret)"
  write_configuration "$port"
  cat >"$root/databases.conf" <<CONF
security.db = $dir/security3.fdb
CONF

  # A user database of our own, made in embedded mode before the server
  # starts (the system's copy is not readable by every user): SYSDBA with a
  # fresh password, and one ordinary user for checking what a non-owner may do.
  : >"$dir/isql.log"
  rm -f "$dir/security3.fdb"
  echo "create database '$dir/security3.fdb' user 'SYSDBA';" |
    FIREBIRD="$root" FIREBIRD_LOCK="$lock" "$ISQL" -q >>"$dir/isql.log" 2>&1 ||
    die "could not create the user database (see $dir/isql.log)"
  chmod 600 "$dir/security3.fdb"
  embedded_isql "$dir/security3.fdb" <<SQL || die "could not set the users (see $dir/isql.log)"
create or alter user SYSDBA password '$password' using plugin Srp;
create or alter user REC_APP password '$app_password' using plugin Srp;
commit;
SQL

  umask 077
  printf '%s\n' "$password" >"$dir/sysdba.password"
  printf '%s\n' "$app_password" >"$dir/app.password"
  # A free port may be taken by another program before the server binds it.
  local attempt=1
  until launch "$port"; do
    [ "$attempt" -lt 5 ] || die "every port tried was taken as the server started (see $dir/firebird.log)"
    say "port $port was taken as the server started; trying another"
    attempt=$(( attempt + 1 ))
    port="$(free_port)"
    write_configuration "$port"
  done
}

# Starts the server on DIR's configuration, waits until it listens and prints
# the settings. Returns 1 when another program held the port.
launch() {
  local port="$1" logged=0
  [ -f "$dir/firebird.log" ] && logged="$(stat -c %s "$dir/firebird.log")"
  FIREBIRD="$root" FIREBIRD_LOCK="$lock" nohup "$FB_SERVER" </dev/null >>"$dir/firebird.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/firebird.pid"

  local waited=0
  until owns_port "$pid" "$port"; do
    if ! running "$pid"; then
      rm -f "$dir/firebird.pid"
      tail -c +"$(( logged + 1 ))" "$dir/firebird.log" | grep -q "Address already in use" && return 1
      die "server exited at start (see $dir/firebird.log)"
    fi
    # Generous: a loaded machine takes a while to start it.
    [ "$waited" -lt 600 ] || { kill -TERM "$pid" 2>/dev/null || true; die "server did not listen on $port within 60 s"; }
    sleep 0.1
    waited=$(( waited + 1 ))
  done
  say "listening on 127.0.0.1:$port (pid $pid), databases in $data"

  cat <<OUT
export REC_FB_HOST=127.0.0.1
export REC_FB_PORT=$port
export REC_FB_USER=SYSDBA
export REC_FB_PASSWORD_FILE=$dir/sysdba.password
export REC_FB_APP_USER=REC_APP
export REC_FB_APP_PASSWORD_FILE=$dir/app.password
export REC_FB_DIR=$data
export REC_FB_PID=$pid
OUT
}

stop() {
  local dir="$1"
  [ -f "$dir/firebird.pid" ] || { say "no server recorded in $dir"; return 0; }
  local pid
  pid="$(cat "$dir/firebird.pid")"
  if running "$pid"; then
    kill -TERM "$pid"
    local waited=0
    while running "$pid"; do
      if [ "$waited" -ge 100 ]; then
        say "server $pid did not stop within 10 s; killing it"
        kill -KILL "$pid" 2>/dev/null || true
        # SIGKILL is not instant either: wait for the process to be gone.
        for _ in $(seq 1 50); do running "$pid" || break; sleep 0.1; done
        break
      fi
      sleep 0.1
      waited=$(( waited + 1 ))
    done
    say "stopped server $pid"
  fi
  rm -f "$dir/firebird.pid"
}

case "${1:-}" in
  start) [ $# -eq 2 ] || die "usage: $0 start DIR"; start "$2" ;;
  stop)  [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop "$2" ;;
  *) die "usage: $0 start DIR | stop DIR" ;;
esac
