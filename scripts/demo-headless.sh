#!/usr/bin/env bash
# The demo's main job without a display: authorise the sandbox's demo company
# through its consent pages (OAuth 2.0, the build's default), then a CSV backup
# with quillvault-cli.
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
  consent=""
  for _ in $(seq 1 100); do
    consent=$(grep -o -E 'https?://[^ ]*(/connect/oauth2|/Connect/Begin)\?[^ ]*' "$work/authorise.log" | head -1 || true)
    [ -n "$consent" ] && break
    sleep 0.1
  done
  [ -n "$consent" ] || { cat "$work/authorise.log" >&2; echo "demo: no consent address" >&2; exit 1; }
  # What a browser does: press Authorise for the demo company on the consent
  # page, follow the redirect to the code page, and read the company ID and
  # the code it shows (OAuth 2.0; an OAuth 1.0a build's page works the same).
  /usr/bin/python3 "$(dirname "$0")/sandbox-consent.py" "$consent" >&3
  exec 3>&-
  wait "$authorise_pid" || { cat "$work/authorise.log" >&2; exit 1; }
  tail -1 "$work/authorise.log"
fi

echo "demo: CSV backup into $output"
status=0
"$cli" backup --format csv --output "$output" --password-file "$password_file" || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: the backup failed (status $status); see the messages above" >&2
  exit "$status"
fi
echo "demo: the backup files are in $output"
ls "$output" | tail -5
