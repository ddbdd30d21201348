#!/usr/bin/env bash
# Takes the README's picture of the window: the real program under Xvfb on the demo drawings
# (tests/tools/demo_drawings.py), all three types listed, the options open.
#   take_screenshot.sh GLEMU_BINARY OUT.png
# Needs xvfb-run, xdotool, ImageMagick's import and /usr/bin/python3 with PIL.
set -euo pipefail
glemu=$(realpath "$1")
out=$(realpath -m "$2")
tools=$(cd "$(dirname "$0")/../tools" && pwd)
for tool in xvfb-run xdotool /usr/bin/import /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

# A fixed, short folder name: the status bar and the tree show it.
root=/tmp/glemu-demo
rm -rf "$root"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{home,config/glemu,tmp,runtime}
chmod 700 "$root/runtime"
/usr/bin/python3 "$tools/demo_drawings.py" "$root/home/Drawings" >/dev/null
# Settings: normal state at 0,0, 1016 x 760, 5 columns, 100 %, all three types, folders shown.
/usr/bin/python3 - "$root/config/glemu/glemu.ini" <<'PY'
import struct, sys
open(sys.argv[1], "wb").write(
    struct.pack("<B3x7i4B", 0, 0, 0, 760, 1016, 196, 5, 100, 1, 1, 1, 0))
PY

cat >"$root/inner.sh" <<'INNER'
set -euo pipefail
root=$1; glemu=$2; out=$3
unset QT_QPA_PLATFORM
"$glemu" "$root/home/Drawings" >"$root/glemu.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 60 xdotool search --sync --name '^Glemu  \(' | head -1)
sleep 3
# The options button, the sixth of the six on the left of the top bar.
xdotool mousemove --window "$window" 209 20 click 1
xdotool mousemove --window "$window" 600 400
sleep 3
/usr/bin/import -window "$window" "$out"
INNER
env -u temp -u TEMP HOME="$root/home" XDG_CONFIG_HOME="$root/config" TMPDIR="$root/tmp" \
  XDG_RUNTIME_DIR="$root/runtime" QTWEBENGINE_DISABLE_SANDBOX="$([[ $(id -u) == 0 ]] && echo 1)" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/inner.sh" "$root" "$glemu" "$out"
echo "wrote $out"
