#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building and running Velmorra needs (with apt-get, as root or
# through sudo; nothing when all are there), builds the app and the fake services
# (build/tests/tools/velmorra-fake-services) and starts the app. Its arguments go to the app.
#   scripts/run-app.sh [velmorra options...]
# BUILD names another build folder; JOBS the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target velmorra velmorra-fake-services
exec "./$build/src/velmorra" "$@"
