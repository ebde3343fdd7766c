# Starting the local sandbox, or another server that writes its port into a
# file once it listens, from a script: sourced by the scripts that need one
# (the benchmarks' session, the Windows tests).
#
#   start_port_server PORT_FILE LOG COMMAND...
#       COMMAND in the background, its output into LOG ("-": the script's
#       own), then up to 20 s for PORT_FILE to hold the port. Sets
#       server_pid and server_port (the file's first word); fails, saying
#       nothing, when the server did not come up.
#   start_sandbox_in STATE_DIR PORT_FILE LOG [SANDBOX OPTIONS...]
#       the sandbox on a free port of 127.0.0.1, its state in STATE_DIR, the
#       demo company's seed. Sets sandbox_pid and SANDBOX_URL, and exports
#       QUILLVAULT_SERVICE_URL.
#   stop_port_server PID
#       ends it and waits for it; nothing when PID is empty.

qv_source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

start_port_server() {
  local port_file=$1 log=$2
  shift 2
  rm -f "$port_file"
  if [ "$log" = - ]; then
    "$@" &
  else
    "$@" >"$log" 2>&1 &
  fi
  server_pid=$!
  server_port=
  local _
  for _ in $(seq 1 200); do
    [ -s "$port_file" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$port_file" ] || return 1
  read -r server_port _ <"$port_file"
}

start_sandbox_in() {
  local state=$1 port_file=$2 log=$3
  shift 3
  start_port_server "$port_file" "$log" /usr/bin/python3 "$qv_source_root/sandbox/run" --port 0 \
    --port-file "$port_file" --data "$state" --seed 1 "$@" || return 1
  sandbox_pid=$server_pid
  SANDBOX_URL="http://127.0.0.1:$server_port"
  export QUILLVAULT_SERVICE_URL=$SANDBOX_URL
}

stop_port_server() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
