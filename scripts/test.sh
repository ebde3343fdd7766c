#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core tests, the
# sandbox's own tests and the GUI tests (under Xvfb), then the core tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for
# a short while, the Debian package, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export LC_ALL=C.UTF-8
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

mkdir -p build/screenshots
export QV_SCREENSHOT_DIR="$PWD/build/screenshots"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build --output-on-failure -j "$jobs"

# Sanitizer build of the core and its tests, in a folder of its own.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON \
  -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs" --target core_tests
export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -L core -j "$jobs"

# A short run of every fuzz target on its corpus (bash scripts/fuzz.sh 3600 for a long one).
bash scripts/fuzz.sh 20

# The Debian package: built, installed with apt-get, run and removed.
bash scripts/deb-test.sh

# Windows: the libraries (built once into a cache outside the repository),
# the cross build and its installer, then under Wine the core tests, the
# command line and the window against the sandbox, and the installer.
QV_JOBS=$jobs xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash scripts/windows.sh test

echo "All tests passed."
