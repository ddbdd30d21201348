#!/usr/bin/env bash
# Installs what is missing, builds the release tree and shows the thumbnails of FOLDER
# (default: the current directory): in the window program `glemu` when it is built and a
# display is available, otherwise with `glemu-page`, which prints the path of the page.
# A second run installs nothing and builds only what changed.
# Settings: JOBS (parallel build jobs, default min(nproc, 4)), GLEMU_BUILD_ROOT (default build/).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLEMU_BUILD_ROOT:-$root/build}/release
jobs=${JOBS:-$(nproc)}
if ((jobs > 4)); then jobs=4; fi

if (($# > 1)); then
  echo "usage: scripts/run.sh [FOLDER]" >&2
  exit 2
fi
folder=${1:-$PWD}

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

bash "$root/scripts/setup-deps.sh" >&2 || fail "installing the Debian packages failed"
cmake -S "$root" -B "$build" -G Ninja -Wno-dev >/dev/null || fail "configuring $build failed"

targets=(glemu-page)
if ninja -C "$build" -t targets all 2>/dev/null | grep '^glemu: ' >/dev/null; then
  targets+=(glemu)
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >&2 || fail "building ${targets[*]} failed"

if [[ -x "$build/src/app/glemu" ]]; then
  if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
    exec "$build/src/app/glemu" "$folder"
  fi
  echo "run.sh: no display: building the page with glemu-page instead of opening the window" >&2
fi
exec "$build/src/cli/glemu-page" "$folder"
