#!/usr/bin/env bash
# The demo: installs what is missing, builds, seeds demo/demo.db on first run,
# starts the application server on loopback and opens the renegotiation
# history screen in the host, logged in as a demo operator. The server stops
# when the host exits.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${REC_BUILD_DIR:-$root/build}"
bin="$build/bin"
demo="$root/demo"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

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

server_out="$demo/server.out"
server_log="$demo/server.log"
: > "$server_out"
"$bin/rec-server" --listen 127.0.0.1 --port 0 --db-engine sqlite --db-path "$db" \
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
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "Sem DISPLAY: abrindo o host num display virtual (xvfb-run)."
    xvfb-run -a -s "-screen 0 1280x800x24" "$bin/rec-host" "${host_args[@]}"
  else
    echo "Sem DISPLAY e sem xvfb-run: instale o pacote xvfb (scripts/install-deps.sh)." >&2
    exit 1
  fi
else
  "$bin/rec-host" "${host_args[@]}"
fi
