#!/usr/bin/env bash
# Installs what is missing, builds, generates the assets and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec build/brewfen
