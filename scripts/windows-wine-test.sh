#!/usr/bin/env bash
# The Windows command-line program under Wine against the local sandbox, side
# by side with the Linux build: both authorise the sandbox's demo company,
# back it up in every format with its attachments, and the files must be the
# same bytes apart from the run's time stamps. Then the credential file made
# on each system is used by the other.
# With a display (Xvfb), the window is started, connected and backed up too,
# with screenshots in $QV_SCREENSHOT_DIR (default build-windows/screenshots).
# Arguments: LINUX_CLI WINDOWS_CLI (run through scripts/wine-run.sh; the
# window program is quillvault.exe beside WINDOWS_CLI)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_cli=$(realpath "$1")
windows_cli=$(realpath "$2")
wine_run=$PWD/scripts/wine-run.sh
. scripts/sandbox-start.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/quillvault-wine-cli.XXXXXX")
export QV_WINEPREFIX=${QV_WINEPREFIX:-$work/wine}
sandbox_pid=""
cleanup() {
  # Every Windows process of this prefix, then the sandbox.
  WINEPREFIX=$QV_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEPREFIX=$QV_WINEPREFIX /usr/lib/wine/wineserver -w 2>/dev/null || true
  stop_port_server "$sandbox_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "windows-wine-test: $*" >&2
  exit 1
}

# A Windows path for a file under / (Wine's drive Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$work/sandbox" "$work/linux/data" "$work/linux/config" "$work/out"
start_sandbox_in "$work/sandbox/state" "$work/sandbox/port" "$work/sandbox/log" || fail "the sandbox did not start"

password=$work/password
printf 'wine-test-password\n' >"$password"
chmod 600 "$password"

# The Linux program's profile; the Windows program's is the Wine prefix's.
run_linux() {
  HOME=$work/linux XDG_DATA_HOME=$work/linux/data XDG_CONFIG_HOME=$work/linux/config "$linux_cli" "$@"
}
# Wine links the Windows profile's Documents to the home folder: it is a
# throwaway one here, as the Linux program's profile is.
mkdir -p "$work/windows-home"
run_windows() { HOME=$work/windows-home "$wine_run" "$windows_cli" "$@"; }

# authorise SYSTEM PASSWORD_PATH: what a person at the browser does, on the
# consent page and the code page, as scripts/demo-headless.sh does it.
authorise() {
  local system=$1 pw=$2 log=$work/authorise-$1.log
  mkfifo "$work/codes-$system"
  "run_$system" authorise --password-file "$pw" <"$work/codes-$system" >"$log" 2>&1 &
  local pid=$!
  exec 3>"$work/codes-$system"
  local consent=""
  for _ in $(seq 1 300); do
    consent=$(grep -o -E 'https?://[^ ]*/connect/oauth2\?[^ ]*' "$log" | head -1 || true)
    [ -n "$consent" ] && break
    sleep 0.1
  done
  [ -n "$consent" ] || { cat "$log" >&2; fail "$system: no consent address"; }
  /usr/bin/python3 scripts/sandbox-consent.py "$consent" >&3
  exec 3>&-
  wait "$pid" || { cat "$log" >&2; fail "$system: authorise failed"; }
}

# The window under Wine, connected with the credential file made by the
# Windows command line, backing up as a person would: CONNECT, the password,
# BACKUP NOW. Positions are the window's own (no window manager moves it),
# CONNECT left of its centre; BACKUP NOW is pressed by its letter.
window_test() {
  local shots=$1
  mkdir -p "$shots"
  HOME=$work/windows-home "$wine_run" "$(dirname "$windows_cli")/quillvault.exe" >"$work/window.log" 2>&1 &
  local window=""
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Quillvault$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { tail -5 "$work/window.log" >&2; fail "window: it did not appear"; }
  sleep 2
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/windows-wine-$1.png"; }
  shoot started
  click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
  click $((WIDTH / 2 - 72)) 61 # CONNECT TO QUICKBOOKS, left of the centre
  sleep 3
  shoot password
  xdotool type --delay 30 "$(head -1 "$password")"
  xdotool key Return
  # The stored company is offered first and chosen.
  for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name '^Select QuickBooks Company$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1
  xdotool key Return
  sleep 4
  shoot connected
  # BACKUP NOW by its letter (Alt+N), as a keyboard user presses it, again
  # while the connection is still being made (a busy machine), until the run
  # shows its progress. Keys do not depend on where the layout puts it.
  local started=""
  for _ in $(seq 1 20); do
    xdotool windowfocus "$window" 2>/dev/null || true
    xdotool key --clearmodifiers alt+n
    for _ in $(seq 1 15); do
      sleep 0.2
      if xdotool search --onlyvisible --name '^Backup Progress$' >/dev/null 2>&1 ||
        find -L "$QV_WINEPREFIX/drive_c/users" -path '*Documents/Quillvault/*' -type f 2>/dev/null | grep -q .; then
        started=yes
        break
      fi
    done
    [ -n "$started" ] && break
  done
  [ -n "$started" ] || fail "window: BACKUP NOW started no run"
  # The run is over when its manifest is written; its result box follows.
  local manifest=""
  for _ in $(seq 1 600); do
    manifest=$(find -L "$QV_WINEPREFIX/drive_c/users" -path '*Documents/Quillvault/*Manifest*' 2>/dev/null | head -1)
    [ -n "$manifest" ] && grep -q '"status" : "complete"' "$manifest" && break
    sleep 0.2
  done
  [ -n "$manifest" ] || fail "window: the backup wrote no manifest"
  grep -q '"status" : "complete"' "$manifest" || fail "window: the backup is not complete"
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done >"$work/names"
    grep -qvE '^(Quillvault|Backup Progress|Default IME)$' "$work/names" && break
    sleep 0.2
  done
  sleep 2
  shoot backed-up
  WINEPREFIX=$QV_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
}

echo "windows-wine-test: authorising on Linux and on Windows (Wine)"
authorise linux "$password"
authorise windows "$(winpath "$password")"

for format in xml json csv; do
  echo "windows-wine-test: $format backup on both"
  run_linux backup --format "$format" --output "$work/out/linux-$format" --password-file "$password" --quiet ||
    fail "linux: $format backup failed"
  run_windows backup --format "$format" --output "$(winpath "$work/out/windows-$format")" \
    --password-file "$(winpath "$password")" --quiet || fail "windows: $format backup failed"
  files=$(find "$work/out/windows-$format" -type f | wc -l)
  [ "$files" -gt 10 ] || fail "windows: $format backup wrote only $files files"
  find "$work/out/windows-$format" -path '*Attachments*' -type f | grep -q . ||
    fail "windows: $format backup has no attachment files"
  /usr/bin/python3 scripts/compare-backups.py "$work/out/linux-$format" "$work/out/windows-$format" ||
    fail "$format: the Windows files differ from the Linux ones"
  echo "windows-wine-test: $format: $files files, the same bytes on both"
done

echo "windows-wine-test: the credential file across the systems"
linux_file=$work/linux/data/Quillvault/setup.dat
windows_file=$(find "$QV_WINEPREFIX/drive_c/users" -name setup.dat -path '*Quillvault*' | head -1)
[ -f "$linux_file" ] && [ -n "$windows_file" ] || fail "a credential file is missing"
grep -q . "$windows_file" || fail "the Windows credential file is empty"
# Each system's file, given to the other: it lists the company and backs it up.
cp "$linux_file" "$work/from-linux.dat"
cp "$windows_file" "$linux_file"
run_linux companies --password-file "$password" | grep -q Harbourview ||
  fail "Linux does not read the credential file made on Windows"
run_linux backup --format json --output "$work/out/cross-linux" --password-file "$password" --quiet ||
  fail "Linux cannot back up with the credential file made on Windows"
cp "$work/from-linux.dat" "$windows_file"
run_windows companies --password-file "$(winpath "$password")" | grep -q Harbourview ||
  fail "Windows does not read the credential file made on Linux"
run_windows backup --format json --output "$(winpath "$work/out/cross-windows")" \
  --password-file "$(winpath "$password")" --quiet ||
  fail "Windows cannot back up with the credential file made on Linux"
if [ -n "${DISPLAY:-}" ]; then
  echo "windows-wine-test: the window: connect and back up"
  window_test "${QV_SCREENSHOT_DIR:-$PWD/build-windows/screenshots}"
  echo "windows-wine-test: the window backed up; screenshots in ${QV_SCREENSHOT_DIR:-build-windows/screenshots}"
fi
echo "windows-wine-test: passed"
