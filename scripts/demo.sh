#!/usr/bin/env bash
# Installs what is missing, builds, and starts the simulated bus, the driver and the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
echo "demo: the simulated bus is not built yet"
