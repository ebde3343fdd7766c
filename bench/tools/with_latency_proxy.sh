# The latency proxy of a whole-backup benchmark, sourced after
# bench_session.sh: start_proxy puts bench/tools/latency_proxy.py in front of
# the sandbox (its log in $work/proxy.log) and points QUILLVAULT_SERVICE_URL
# at it; stop_proxy ends it and points the program at the sandbox again.

proxy_pid=
stop_proxy() {
    if [ -n "$proxy_pid" ]; then
        kill "$proxy_pid" 2>/dev/null || true
        wait "$proxy_pid" 2>/dev/null || true
        proxy_pid=
    fi
    export QUILLVAULT_SERVICE_URL=${SANDBOX_URL:-}
}
extra_cleanup=stop_proxy
start_proxy() {
    rm -f "$work/proxy-port"
    "$python" "$root/bench/tools/latency_proxy.py" --target "$SANDBOX_URL" --port-file "$work/proxy-port" \
        --log "$work/proxy.log" &
    proxy_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/proxy-port" ] && break
        sleep 0.1
    done
    [ -s "$work/proxy-port" ] || { echo "the proxy did not start" >&2; exit 1; }
    export QUILLVAULT_SERVICE_URL="http://127.0.0.1:$(cat "$work/proxy-port")"
}
