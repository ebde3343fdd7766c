# The scratch session of a whole-backup benchmark, sourced by its script after
# it set `root`, `cli` and `python`: settings, credential file and output in a
# folder removed at the end, the local sandbox started and stopped, and the
# demo company authorised as a person would in the browser.
# start_sandbox [SANDBOX OPTIONS...] sets QUILLVAULT_SERVICE_URL and
# SANDBOX_URL; a script may point QUILLVAULT_SERVICE_URL elsewhere (a proxy)
# after it called authorise.

. "$root/scripts/sandbox-start.sh"
work=$(mktemp -d)
sandbox_pid=
stop_sandbox() {
    stop_port_server "$sandbox_pid"
    sandbox_pid=
}
extra_cleanup=:
trap 'stop_sandbox; $extra_cleanup; rm -rf "$work"' EXIT

export LC_ALL=C.UTF-8
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
password_file=$work/password
(umask 077 && printf 'bench-password\n' > "$password_file")

# The sandbox keeps its tokens in its data folder, so a restart with other
# sizes keeps the authorisation.
start_sandbox() {
    start_sandbox_in "$work/sandbox" "$work/port" - --quiet "$@" || { echo "the sandbox did not start" >&2; exit 1; }
}

# What a person does in the browser, done through the sandbox's control
# interface: consent for the demo company, then the company ID and code typed
# into the waiting program. Nothing secret reaches the terminal.
authorise() {
    mkfifo "$work/answers"
    "$cli" authorise --password-file "$password_file" < "$work/answers" > "$work/authorise.log" 2>&1 &
    local authorise_pid=$!
    exec 3> "$work/answers"
    local consent=""
    for _ in $(seq 1 200); do
        consent=$(grep -o -E 'https?://[^ ]*(/connect/oauth2|/Connect/Begin)\?[^ ]*' "$work/authorise.log" | head -1 || true)
        [ -n "$consent" ] && break
        sleep 0.1
    done
    [ -n "$consent" ] || { echo "authorise: no consent address" >&2; exit 1; }
    "$python" - "$consent" "$QUILLVAULT_SERVICE_URL" >&3 <<'PY'
import json, sys, urllib.parse, urllib.request
consent, base = sys.argv[1], sys.argv[2]
query = urllib.parse.parse_qs(urllib.parse.urlsplit(consent).query)
if "oauth_token" in query:
    control = "/_control/consent?" + urllib.parse.urlencode({"oauth_token": query["oauth_token"][0]})
    answer = json.load(urllib.request.urlopen(base + control))
    print(answer["realmId"]); print(answer["oauth_verifier"])
else:
    control = "/_control/consent-oauth2?" + urllib.parse.urlencode(
        {"redirect_uri": query["redirect_uri"][0], "state": query["state"][0]})
    answer = json.load(urllib.request.urlopen(base + control))
    print(answer["realmId"]); print(answer["code"])
PY
    exec 3>&-
    wait "$authorise_pid" || { echo "authorise failed: status $?" >&2; exit 1; }
}

