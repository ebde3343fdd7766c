#!/usr/bin/env bash
# Builds the Debian package from the Linux build in build/, installs it with
# apt-get, runs the installed command line, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
version=$(sed -n 's/^project(Quillvault VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/quillvault_${version}_amd64.deb
(cd build && cpack -G DEB >/dev/null)
[ -f "$deb" ] || { echo "deb-test: $deb was not built" >&2; exit 1; }
if dpkg-query -W -f='${Status}' quillvault 2>/dev/null | grep -q 'install ok installed'; then
  echo "deb-test: a quillvault package is installed already; not touching it" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
trap '$sudo apt-get remove -y -q quillvault >/dev/null 2>&1 || true' EXIT
$sudo apt-get install -y -q --no-install-recommends "./$deb" >/dev/null
installed=$(/usr/bin/quillvault-cli --version)
[ "$installed" = "quillvault-cli $version" ] || { echo "deb-test: the installed program says \"$installed\"" >&2; exit 1; }
for f in /usr/bin/quillvault /usr/share/applications/quillvault.desktop \
  /usr/share/icons/hicolor/256x256/apps/quillvault.png /usr/share/quillvault/Quillvault.htb; do
  [ -f "$f" ] || { echo "deb-test: $f is not installed" >&2; exit 1; }
done
$sudo apt-get remove -y -q quillvault >/dev/null
[ ! -e /usr/bin/quillvault-cli ] || { echo "deb-test: removing left the program" >&2; exit 1; }
trap - EXIT
echo "deb-test: $deb installed, ran ($installed) and removed"
