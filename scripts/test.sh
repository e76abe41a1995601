#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
ctest --preset default -j"$(nproc)"
# The program on a real display with a window manager, driven by keys and clicks.
./scripts/gui-acceptance.sh
# The Debian package: built, installed, used and removed again (needs root, as in CI).
if [ "$(id -u)" -eq 0 ]; then
    ./scripts/test-package.sh
else
    echo "test: package test skipped (it installs the package: run scripts/test-package.sh as root)"
fi
