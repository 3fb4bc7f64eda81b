# Sourced by run-demo.sh: a virtual display with a small window manager and a
# VNC server that listens on 127.0.0.1 only, with a random password.
#   start_vnc_display DIR   starts them, exports DISPLAY, prints how to connect
#   stop_vnc_display        stops them

vnc_pids=()

stop_vnc_display() {
  local pid
  for pid in "${vnc_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${vnc_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  vnc_pids=()
}

start_vnc_display() {
  local dir="$1" tool
  for tool in Xvfb x11vnc; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "Falta o programa $tool: rode scripts/install-deps.sh." >&2; return 1; }
  done

  # Xvfb picks a free display number and writes it to the descriptor.
  local fifo="$dir/.display"
  rm -f "$fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  vnc_pids+=($!)
  local number
  read -r -t 20 number <"$fifo" || { rm -f "$fifo"; echo "O display virtual não iniciou; veja $dir/xvfb.log" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$number"
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$dir/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  fi
  if command -v openbox >/dev/null 2>&1; then
    openbox >"$dir/openbox.log" 2>&1 &
    vnc_pids+=($!)
  fi

  local password_file="$dir/vnc-password" password
  (
    umask 077
    password="$(head -c 12 /dev/urandom | base64 | tr -d '/+=\n' | head -c 8)"
    x11vnc -storepasswd "$password" "$password_file" >/dev/null 2>&1
    printf '%s\n' "$password" >"$dir/vnc-password.txt"
  )
  chmod 600 "$password_file" "$dir/vnc-password.txt"

  local port_file="$dir/.vnc-port"
  rm -f "$port_file"
  x11vnc -display "$DISPLAY" -localhost -rfbauth "$password_file" -forever -shared -noxdamage \
    -autoport 5900 -bg -o "$dir/x11vnc.log" >"$port_file" 2>/dev/null || true
  local port
  port="$(sed -n 's/^PORT=\([0-9]*\)$/\1/p' "$port_file" | head -n 1)"
  rm -f "$port_file"
  if [ -z "$port" ]; then
    echo "O servidor VNC não iniciou; veja $dir/x11vnc.log" >&2
    return 1
  fi
  # With -bg the server is no child of ours: find it by its display.
  local vnc_pid
  vnc_pid="$(pgrep -f "x11vnc -display $DISPLAY " | head -n 1 || true)"
  [ -n "$vnc_pid" ] && vnc_pids+=("$vnc_pid")

  echo "Demonstração no display virtual $DISPLAY, visível por VNC em 127.0.0.1:$port" \
       "(senha em $dir/vnc-password.txt, só o seu usuário a lê)."
  echo "De outra máquina: ssh -L $port:127.0.0.1:$port $(id -un)@$(hostname -f 2>/dev/null || hostname)" \
       "e então abra um cliente VNC em 127.0.0.1:$port."
}
