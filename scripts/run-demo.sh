#!/usr/bin/env bash
# The demo: installs what is missing, builds the programs it runs, seeds
# demo/demo.db on first run, starts the application server on loopback and
# opens the renegotiation history screen in the host, logged in as a demo
# operator. The server stops when the host exits.
#   run-demo.sh         on this machine's display
#   run-demo.sh --vnc   on a virtual display, seen through a VNC server that
#                       listens on 127.0.0.1 only (reach it through an SSH tunnel)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${REC_BUILD_DIR:-$root/build}"
bin="$build/bin"
demo="$root/demo"

use_vnc=0
for arg in "$@"; do
  case "$arg" in
    --vnc) use_vnc=1 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Opção desconhecida: $arg (use --vnc ou nenhuma)." >&2; exit 2 ;;
  esac
done

# Said before anything slow: without a display and without --vnc nobody
# would see the window.
if [ "$use_vnc" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Não há tela gráfica nesta sessão (DISPLAY vazio): rode scripts/run-demo.sh --vnc para ver a demonstração por um cliente VNC." >&2
  exit 1
fi

"$root/scripts/install-deps.sh" >/dev/null

# Only the programs the demo runs, with one progress line.
if [ ! -x "$bin/rec-host" ]; then
  echo "Primeira compilação: leva alguns minutos."
fi
REC_BUILD_QUIET=1 "$root/scripts/build.sh" rec-host rec-server rec-seed PKG_REC22000

mkdir -p "$demo"
chmod 700 "$demo"

password_file="$demo/operator-password"
if [ ! -s "$password_file" ]; then
  (
    umask 077
    head -c 24 /dev/urandom | base64 | tr -d '/+=\n' > "$password_file"
  )
  echo "Senha dos operadores de demonstração gerada em $password_file (só o seu usuário a lê)."
else
  echo "A senha dos operadores de demonstração está em $password_file"
fi
chmod 600 "$password_file"

db="$demo/demo.db"
operators="$demo/operators.txt"
if [ ! -f "$db" ]; then
  echo "Criando o banco de demonstração $db ..."
  if ! "$bin/rec-seed" --engine sqlite --path "$db" --password-file "$password_file" > "$operators.tmp"; then
    rm -f "$db" "$operators.tmp"
    echo "Falha ao criar o banco de demonstração." >&2
    exit 1
  fi
  mv "$operators.tmp" "$operators"
else
  # A demo made by an earlier version is brought to the current schema, rows kept.
  if ! "$bin/rec-seed" --upgrade --engine sqlite --path "$db"; then
    echo "Falha ao atualizar o banco de demonstração $db; apague-o para criá-lo de novo." >&2
    exit 1
  fi
fi

# The first operator the seed gave every company.
operator="${REC_DEMO_OPERATOR:-}"
if [ -z "$operator" ] && [ -f "$operators" ]; then
  operator="$(grep -E '^  [^ ]+ \(.*\): empresas' "$operators" | grep -v 'sem acesso' | head -n 1 | awk '{print $1}' || true)"
fi
if [ -z "$operator" ]; then
  echo "Não encontrei um operador de demonstração em $operators; apague $db para criá-lo de novo" \
       "ou informe REC_DEMO_OPERATOR." >&2
  exit 1
fi
echo "Operador de demonstração: $operator (operadores em $operators)"

# TLS on loopback too: a self-signed certificate made on the first run, its
# key readable only by this user; the host trusts exactly that certificate.
tls_cert="$demo/server-cert.pem"
tls_key="$demo/server-key.pem"
if [ ! -s "$tls_cert" ] || [ ! -s "$tls_key" ]; then
  (
    umask 077
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 825 \
      -subj "/CN=rec-server de demonstração" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
      -keyout "$tls_key" -out "$tls_cert" 2>/dev/null
  )
  echo "Certificado TLS de demonstração criado em $tls_cert"
fi
chmod 600 "$tls_key"

server_out="$demo/server.out"
server_log="$demo/server.log"
: > "$server_out"
"$bin/rec-server" --listen 127.0.0.1 --port 0 --db-engine sqlite --db-path "$db" \
  --tls-cert "$tls_cert" --tls-key "$tls_key" \
  > "$server_out" 2> "$server_log" &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

port=""
for _ in $(seq 1 200); do
  port="$(sed -n 's/^listening on .*:\([0-9][0-9]*\)$/\1/p' "$server_out" | head -n 1)"
  [ -n "$port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "O servidor de aplicação não iniciou; veja $server_log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "O servidor de aplicação não informou a porta em 20 s; veja $server_log" >&2
  exit 1
fi
echo "Servidor de aplicação em 127.0.0.1:$port (registro em $server_log)"

host_args=(
  --server "127.0.0.1:$port"
  --operator "$operator"
  --password-file "$password_file"
  --db-engine sqlite --db-path "$db"
  --settings "$demo/host.ini"
  --auto-login --open REC22000
)
if [ "$use_vnc" -eq 1 ]; then
  # shellcheck source=scripts/vnc-display.sh
  . "$root/scripts/vnc-display.sh"
  start_vnc_display "$demo"
  trap 'stop_vnc_display; stop_server' EXIT
fi
REC_NET_TLS_CA_FILE="$tls_cert" "$bin/rec-host" "${host_args[@]}"
