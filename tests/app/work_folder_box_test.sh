#!/usr/bin/env bash
# Under Xvfb: a window whose work folder cannot be made, or is held by another window, paints a
# box that says so and exits with status 1 once it is answered; the other window goes on.
#   work_folder_box_test.sh GLEMU_BINARY
set -euo pipefail
glemu=$1
for tool in xvfb-run xdotool /usr/bin/import /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
root=$(mktemp -d /tmp/glemu-box-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{config,tmp,drawings}
chmod 700 "$root/tmp"
: >"$root/drawings/a.cmx"

cat >"$root/inner.sh" <<'INNER'
set -euo pipefail
root=$1
glemu=$2
fail() { echo "work_folder_box_test: $*" >&2; exit 1; }
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$root/config"

# Answers the box titled Glemu that the window started as pid shows, once it is painted with
# text on it; sets status to the window's exit status.
answer_box() {
  local pid=$1 shot=$2 box=""
  for _ in $(seq 1 300); do
    box=$(xdotool search --onlyvisible --name '^Glemu$' 2>/dev/null | head -1 || true)
    [[ -n "$box" ]] && break
    kill -0 "$pid" 2>/dev/null || fail "the window ended without a box"
    sleep 0.1
  done
  [[ -n "$box" ]] || fail "no box"
  sleep 0.5
  import -window "$box" "$shot"
  # Text on a plain field: dark pixels among light ones.
  /usr/bin/python3 - "$shot" <<'PY' || fail "the box is not painted"
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("L")
dark = sum(1 for p in img.getdata() if p < 80)
light = sum(1 for p in img.getdata() if p > 200)
sys.exit(0 if dark > 200 and light > img.width * img.height // 2 else 1)
PY
  xdotool key --window "$box" Return >/dev/null 2>&1 || true
  status=0
  timeout 20 tail --pid="$pid" -f /dev/null || fail "the window did not end after the box"
  wait "$pid" || status=$?
}

env -u TMPDIR -u TEMP temp="$root/missing/folder" "$glemu" "$root/drawings" >"$root/missing.log" 2>&1 &
answer_box $! "$root/missing.png"
[[ "$status" == 1 ]] || fail "a work folder that cannot be made ended with $status"
grep -q "cannot be created" "$root/missing.log" || fail "nothing on standard error: $(cat "$root/missing.log")"
echo "missing work folder: box painted, exit 1"

env -u TEMP -u temp TMPDIR="$root/tmp" "$glemu" "$root/drawings" >"$root/first.log" 2>&1 &
first=$!
trap 'kill "$first" 2>/dev/null || true' EXIT
for _ in $(seq 1 300); do
  [[ -e "$root/tmp/_Glemu/a.cmx.bmp" ]] && break
  sleep 0.1
done
[[ -e "$root/tmp/_Glemu/a.cmx.bmp" ]] || fail "the first window showed no page"
env -u TEMP -u temp TMPDIR="$root/tmp" "$glemu" "$root/drawings" >"$root/second.log" 2>&1 &
answer_box $! "$root/second.png"
[[ "$status" == 1 ]] || fail "a second window ended with $status"
grep -q "is in use by another Glemu program" "$root/second.log" || fail "second: $(cat "$root/second.log")"
kill -0 "$first" || fail "the first window ended"
[[ -e "$root/tmp/_Glemu/a.cmx.bmp" && -e "$root/tmp/_Glemu/index.htm" ]] ||
  fail "the second window changed the first one's work folder"
echo "second window: box painted, exit 1, the first one's work folder kept"
INNER
xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/inner.sh" "$root" "$glemu"
