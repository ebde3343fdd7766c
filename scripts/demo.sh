#!/usr/bin/env bash
# Runs Quillvault's main job against the local sandbox with a throwaway profile
# in demo/: installs what is missing, builds, starts the sandbox, then the
# desktop program (or, without a display, a CSV backup with quillvault-cli).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
export LC_ALL=C.UTF-8
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quillvault quillvault-cli

demo=$root/demo
mkdir -p "$demo/config" "$demo/data" "$demo/output" "$demo/sandbox"
export XDG_CONFIG_HOME=$demo/config
export XDG_DATA_HOME=$demo/data
# The output folder setting points into the demo folder, so nothing lands in ~/Documents.
if [ ! -f "$XDG_CONFIG_HOME/Quillvault.conf" ]; then
  printf '[INIT]\nLAST_PATH=%s\n' "$demo/output" > "$XDG_CONFIG_HOME/Quillvault.conf"
fi

rm -f "$demo/sandbox/port"
/usr/bin/python3 sandbox/run --port 0 --port-file "$demo/sandbox/port" --data "$demo/sandbox/state" \
  --seed 1 --quiet &
sandbox_pid=$!
trap 'kill "$sandbox_pid" 2>/dev/null || true; wait "$sandbox_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$demo/sandbox/port" ] && break
  sleep 0.1
done
[ -s "$demo/sandbox/port" ] || { echo "demo: the sandbox did not start" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$demo/sandbox/port")"
export QUILLVAULT_SERVICE_URL=$base
echo "demo: sandbox at $base, profile in $demo"

if [ -n "${DISPLAY:-}" ]; then
  # The browser hands the authorisation back to the window by itself: nothing to copy.
  export QUILLVAULT_OAUTH2_REDIRECT=${QUILLVAULT_OAUTH2_REDIRECT:-loopback}
  echo "demo: choose the password 'demo-password'; output goes to $demo/output"
  build/src/quillvault
  exit 0
fi

# Headless: the same job with the command line program.
cli=build/src/quillvault-cli
password_file=$demo/password
printf 'demo-password\n' > "$password_file"
chmod 600 "$password_file"
bash scripts/demo-headless.sh "$cli" "$base" "$password_file" "$demo/output"
