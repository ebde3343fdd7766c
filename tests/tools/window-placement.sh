#!/usr/bin/env bash
# Under a window manager that places new windows by itself (openbox), the
# program's main window opens in the middle of the screen. Needs a display.
set -euo pipefail
program=$1
for tool in openbox xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "window-placement: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

home=$(mktemp -d)
wm="" app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

HOME=$home openbox >/dev/null 2>&1 &
wm=$!
sleep 1
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share "$program" >/dev/null 2>&1 &
app=$!

# The splash comes first; then the main window, which is the largest window
# of that name.
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
found=""
for _ in $(seq 1 40); do
  sleep 0.5
  best=0
  for w in $(xdotool search --name '^Quillvault$' 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ $((WIDTH * HEIGHT)) -gt "$best" ] && [ "$WIDTH" -gt 300 ]; then
      best=$((WIDTH * HEIGHT)) found="$X $Y $WIDTH $HEIGHT"
    fi
  done
  # Placed, and given time to be placed again.
  [ -n "$found" ] && [ "${settled:-0}" -ge 4 ] && break
  [ -n "$found" ] && settled=$((${settled:-0} + 1))
done
if [ -z "$found" ]; then
  echo "window-placement: no main window appeared" >&2
  exit 1
fi
read -r x y w h <<<"$found"
dx=$((x + w / 2 - screen_w / 2)) dy=$((y + h / 2 - screen_h / 2))
echo "window-placement: window ${w}x${h} at $x,$y on a ${screen_w}x${screen_h} screen"
if [ "${dx#-}" -gt 40 ] || [ "${dy#-}" -gt 60 ]; then
  echo "window-placement: the window is not in the middle of the screen (off by $dx,$dy)" >&2
  exit 1
fi
echo "1 passed, 0 failed"
