#!/usr/bin/env bash
# The demo's main job without a display: authorise the sandbox's demo company
# through its consent pages, then a CSV backup with quillvault-cli.
# Arguments: CLI BASE_URL PASSWORD_FILE OUTPUT_FOLDER
set -euo pipefail
cli=$1 base=$2 password_file=$3 output=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cli" companies --password-file "$password_file" 2>/dev/null | grep -q 'Harbourview'; then
  echo "demo: authorising the sandbox's demo company"
  mkfifo "$work/codes"
  "$cli" authorise --password-file "$password_file" < "$work/codes" > "$work/authorise.log" 2>&1 &
  authorise_pid=$!
  exec 3> "$work/codes"
  token=""
  for _ in $(seq 1 100); do
    token=$(grep -o 'oauth_token=[A-Za-z0-9_-]*' "$work/authorise.log" | head -1 | cut -d= -f2 || true)
    [ -n "$token" ] && break
    sleep 0.1
  done
  [ -n "$token" ] || { cat "$work/authorise.log" >&2; echo "demo: no consent address" >&2; exit 1; }
  # What a browser does: consent for the demo company, follow the redirect to
  # the callback page, and read the company ID and the code it shows.
  /usr/bin/python3 - "$base" "$token" >&3 <<'PY'
import re, sys, urllib.parse, urllib.request
base, token = sys.argv[1], sys.argv[2]
consent = urllib.request.urlopen(f"{base}/Connect/Begin?oauth_token={urllib.parse.quote(token)}").read().decode()
realm = re.search(r'name="realm" value="(\d+)"', consent).group(1)
page = urllib.request.urlopen(
    f"{base}/Connect/Authorise?oauth_token={urllib.parse.quote(token)}&realm={realm}").read().decode()
field = lambda name: re.search(r'id="%s"[^>]*value="([^"]*)"' % name, page).group(1)
print(field("companyId"))
print(field("authorisationCode"))
PY
  exec 3>&-
  wait "$authorise_pid" || { cat "$work/authorise.log" >&2; exit 1; }
  tail -1 "$work/authorise.log"
fi

echo "demo: CSV backup into $output"
status=0
"$cli" backup --format csv --output "$output" --password-file "$password_file" || status=$?
echo "demo: the backup files are in $output"
ls "$output" | tail -5
exit $status
