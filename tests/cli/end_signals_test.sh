#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT end each program without losing or leaving anything: the window
# saves its settings and removes its work folder, glemu-page removes the page it was writing,
# and the thumbnailer removes its scratch folder.
#   end_signals_test.sh GLEMU_PAGE GLEMU_THUMBNAILER [GLEMU]
set -euo pipefail
page=$1
thumbnailer=$2
glemu=${3:-}

root=$(mktemp -d /tmp/glemu-signals-XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() { echo "end_signals_test: $*" >&2; exit 1; }

# glemu-page: thousands of drawings keep it writing the page long enough to be stopped inside.
mkdir -p "$root/many" "$root/tmp"
for i in $(seq 1 4000); do : >"$root/many/d$i.cmx"; done
for signal in TERM HUP INT; do
  rm -rf "$root/tmp/_Glemu"
  env -u TEMP -u TMPDIR temp="$root/tmp" "$page" --types=cmx "$root/many" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 500); do
    [[ -e "$root/tmp/_Glemu/index.htm.new" ]] && break
    sleep 0.01
  done
  [[ -e "$root/tmp/_Glemu/index.htm.new" ]] || fail "glemu-page wrote no page to stop"
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  ((status > 128)) || fail "glemu-page ended with $status on SIG$signal, not by the signal"
  [[ ! -e "$root/tmp/_Glemu/index.htm.new" ]] || fail "SIG$signal left the half-written page"
  [[ ! -e "$root/tmp/_Glemu/index.htm" ]] || fail "SIG$signal left a page"
done
echo "glemu-page: each signal removed the half-written page"

# The thumbnailer, stopped at many moments of its run on a large hex thumbnail.
/usr/bin/python3 - "$root/big.ai" <<'PY'
import sys
w = h = 1024
rows = ["%" + "".join("%02X" % ((x * 7 + y) & 255) for x in range(w)) for y in range(h)]
text = ("%!PS-Adobe-3.0\n%AI7_Thumbnail: {} {} 8\n%%BeginData: 1 Hex Bytes\n".format(w, h) +
        "%" + "00" * 768 + "\n" + "\n".join(rows) + "\n%%EndData\n")
open(sys.argv[1], "w").write(text)
PY
mkdir -p "$root/thumbs"
for i in $(seq 0 23); do
  signal=$(echo TERM HUP INT | cut -d' ' -f$((i % 3 + 1)))
  TMPDIR="$root/thumbs" "$thumbnailer" -s 256 "$root/big.ai" "$root/out$i.png" 2>/dev/null &
  pid=$!
  sleep "0.00$((i % 10))$((i % 7))"
  kill -s "$signal" "$pid" 2>/dev/null || true
  wait "$pid" || true
  left=$(find "$root/thumbs" -mindepth 1 | head -3)
  [[ -z "$left" ]] || fail "the thumbnailer stopped by SIG$signal left: $left"
done
echo "glemu-thumbnailer: no run stopped by a signal left anything"

if [[ -z "$glemu" ]]; then
  exit 0
fi
# The window, on the offscreen platform: each signal saves the settings and removes the work
# folder, as closing the window does.
mkdir -p "$root/drawings"
: >"$root/drawings/a.cmx"
for signal in TERM HUP INT; do
  rm -rf "$root/config" "$root/wtmp"
  mkdir -p "$root/config" "$root/wtmp"
  chmod 700 "$root/wtmp"
  env -u TEMP -u temp TMPDIR="$root/wtmp" XDG_CONFIG_HOME="$root/config" QT_QPA_PLATFORM=offscreen \
    "$glemu" "$root/drawings" >"$root/glemu.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 1000); do
    [[ -e "$root/wtmp/_Glemu/a.cmx.bmp" ]] && break
    sleep 0.02
  done
  [[ -e "$root/wtmp/_Glemu/a.cmx.bmp" ]] || { cat "$root/glemu.log" >&2; fail "the window showed no page"; }
  sleep 0.3
  kill -s "$signal" "$pid"
  status=0
  timeout 20 tail --pid="$pid" -f /dev/null || fail "the window did not end on SIG$signal"
  wait "$pid" || status=$?
  [[ -f "$root/config/glemu/glemu.ini" ]] || fail "SIG$signal: the settings were not saved"
  [[ ! -e "$root/wtmp/_Glemu" ]] || fail "SIG$signal: the work folder was left"
  echo "window, SIG$signal: settings saved, work folder removed (exit $status)"
done
