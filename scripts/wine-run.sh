#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own (never the
# user's ~/.wine): the test command's emulator for programs built for Windows.
#   QV_WINEPREFIX   default ${XDG_CACHE_HOME:-~/.cache}/quillvault-wine
set -euo pipefail
export WINEPREFIX=${QV_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quillvault-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
