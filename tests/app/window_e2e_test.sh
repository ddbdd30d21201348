#!/usr/bin/env bash
# The real program under Xvfb on a folder of drawings: the page is drawn with its thumbnails,
# Esc saves the settings and removes the work folder. The drawings are the third-party samples,
# or with "demo" the project's own (tests/tools/demo_drawings.py); they and the screenshots stay
# in a temporary folder that is removed at the end.
#   window_e2e_test.sh GLEMU_BINARY SAMPLES_DIR [demo]
set -euo pipefail
glemu=$1
samples=$2
mode=${3:-samples}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ "$mode" == samples && (! -f "$samples/xar/RedStar.xar" || ! -f "$samples/xar/Test00.xar") ]]; then
  echo "samples are absent"
  if [[ -n "${GLEMU_SKIP_LOG:-}" ]]; then echo "app_window_e2e" >>"$GLEMU_SKIP_LOG"; fi
  exit 77
fi
for tool in xvfb-run xdotool /usr/bin/import /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

root=$(mktemp -d /tmp/glemu-e2e-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{home,config,tmp,runtime,drawings}
chmod 700 "$root/runtime"
if [[ "$mode" == demo ]]; then
  /usr/bin/python3 "$here/../tools/demo_drawings.py" "$root/drawings" >/dev/null
else
  # All Xara samples but oktdb_logo.xar: its 512-pixel-wide JPEG preview widens the grid's
  # fourth column, which would push Test00.xar's thumbnail out of the window.
  for drawing in "$samples"/xar/*.xar; do
    [[ "$(basename "$drawing")" == oktdb_logo.xar ]] || cp "$drawing" "$root/drawings/"
  done
  cp "$samples"/cmx/*.cmx "$root/drawings/" 2>/dev/null || true
fi
# The samples: a window of 1016 x 740 at 0,0, since at the first-start width of 800 pixels the
# page's fourth column, where Test00.xar stands, lies beyond the browser's right edge (a caption
# of 30 characters does not wrap); the rest of the record is the default view. The demo
# drawings: no settings file, so the first-start window, where all four columns must show.
if [[ "$mode" != demo ]]; then
  mkdir -p "$root/config/glemu"
  /usr/bin/python3 - "$root/config/glemu/glemu.ini" <<'PY'
import struct, sys
open(sys.argv[1], "wb").write(
    struct.pack("<B3x7i4B", 0, 0, 0, 740, 1016, 196, 4, 100, 1, 1, 0, 0))
PY
fi

cat >"$root/inner.sh" <<'INNER'
set -euo pipefail
root=$1
glemu=$2
mode=$3
unset QT_QPA_PLATFORM
"$glemu" "$root/drawings" >"$root/glemu.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 60 xdotool search --sync --name '^Glemu  \(' | head -1)
# Wait until the page with its thumbnails is on the screen.
drawn=""
for _ in $(seq 1 120); do
  sleep 0.5
  /usr/bin/import -window root "$root/shot.png" 2>/dev/null || continue
  if /usr/bin/python3 - "$root/shot.png" "$mode" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
first = second = 0
if sys.argv[2] == "demo":
    # Sunrise.xar's orange sun (255, 153, 0) and Garden & Pond.xar's dark green (0, 102, 51).
    # Sunrise stands in the fourth column: its picture, which ends 35 pixels right of the sun,
    # must lie inside the window's browser (right edge 33 + 800, less a scroll bar).
    right = 0
    width = img.size[0]
    for i, (r, g, b) in enumerate(img.getdata()):
        if r > 235 and 135 < g < 170 and b < 25:
            first += 1
            right = max(right, i % width)
        elif r < 20 and 85 < g < 120 and 35 < b < 70:
            second += 1
    sys.exit(0 if first > 1500 and right + 35 < 33 + 800 - 16 and second > 2000 else 1)
for r, g, b in img.getdata():
    if r > 200 and g < 80 and b < 130:
        first += 1        # RedStar.xar's star
    elif b > 200 and r < 60 and g < 60:
        second += 1       # Test00.xar's rectangle
sys.exit(0 if first > 2000 and second > 2000 else 1)
PY
  then
    drawn=yes
    break
  fi
done
if [[ -z "$drawn" ]]; then
  echo "the thumbnails never appeared" >&2
  kill "$pid" || true
  exit 1
fi
xdotool windowfocus --sync "$window" || true
sleep 0.5
xdotool key Escape
status=0
for _ in $(seq 1 60); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
  echo "Esc did not end the program" >&2
  kill "$pid"
  exit 1
fi
wait "$pid" || status=$?
echo "exit status $status"
exit "$status"
INNER

env -u temp -u TEMP HOME="$root/home" XDG_CONFIG_HOME="$root/config" TMPDIR="$root/tmp" \
  XDG_RUNTIME_DIR="$root/runtime" QTWEBENGINE_DISABLE_SANDBOX="$([[ $(id -u) == 0 ]] && echo 1)" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/inner.sh" "$root" "$glemu" "$mode"

settings="$root/config/glemu/glemu.ini"
[[ -f "$settings" ]] || { echo "no settings file" >&2; exit 1; }
size=$(stat -c %s "$settings")
[[ "$size" == 38 ]] || { echo "settings file has $size bytes" >&2; exit 1; }
# The window came back where the record (or, for the demo drawings, the first start) put it.
bounds=$(od -An -tx1 -j4 -N16 "$settings" | tr -d ' \n')
expected="00000000""00000000""e4020000""f8030000"   # 0, 0, 740, 1016
[[ "$mode" != demo ]] || expected="23000000""21000000""e7010000""20030000"  # 35, 33, 487, 800
[[ "$bounds" == "$expected" ]] || {
  echo "unexpected window bounds: $bounds" >&2
  exit 1
}
# Default view: 4 columns, scale 100, XAR and CMX listed, AI not, folders shown.
tail_bytes=$(od -An -tx1 -j24 -N12 "$settings" | tr -d ' \n')
[[ "$tail_bytes" == "0400000064000000""01010000" ]] || {
  echo "unexpected view settings: $tail_bytes" >&2
  exit 1
}
[[ ! -e "$root/tmp/_Glemu" ]] || { echo "the work folder is still there" >&2; exit 1; }
echo "window test passed"
