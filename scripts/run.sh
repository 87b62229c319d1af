#!/usr/bin/env bash
# Installs what is missing, builds the two programs (not the tests), starts the local
# platform server with demo data on a free port, points the client at it (dbconfig.ini
# beside the executable) and starts the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh" tavrino tavrino-devserver

server_log=$(mktemp)
"$build/devserver/tavrino-devserver" --port 0 --demo >"$server_log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; rm -f "$server_log"' EXIT

port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$server_log")
    [ -n "$port" ] && break
    kill -0 $server_pid 2>/dev/null || { cat "$server_log"; exit 1; }
    sleep 0.1
done
[ -n "$port" ] || { echo "the local server did not start"; cat "$server_log"; exit 1; }
cat "$server_log"
cat <<'ACCOUNTS'
Demo accounts (password Demo@2026):
  demo_admin  administrator, with the two children demo_child1 and demo_child2
              (menu 管理员: add, modify, recharge and deduct child users)
  demo_user   a plain account with send history, replies and a balance
  demo_new    an account that exists only in T_User_new (the first login table)
ACCOUNTS

client_dir="$build/app"
printf 'Tavrino local platform\r\n127.0.0.1,%s\r\n\r\n' "$port" >"$client_dir/dbconfig.ini"
mkdir -p "$client_dir/log"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting the client under Xvfb (xvfb-run)."
    exec_prefix=(xvfb-run -a)
else
    exec_prefix=()
fi
"${exec_prefix[@]}" "$client_dir/tavrino"
