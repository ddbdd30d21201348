#!/usr/bin/env bash
# A cold refresh makes no system call that cannot succeed, and few in all: strace counts the
# calls of glemu-page on 300 and on 600 copies of a demo drawing of each type, and the calls the
# extra 300 drawings cost must be at most 10 a drawing, none of them failing; the page's own
# writes (one for each 64 KiB of it, about 0.005 a drawing) come on top.
#   syscall_count_test.sh GLEMU_PAGE SOURCE_DIR
set -euo pipefail
page=$1
source=$2
command -v strace >/dev/null || { echo "missing tool: strace (scripts/setup-deps.sh installs it)" >&2; exit 1; }
root=$(mktemp -d /tmp/glemu-calls-XXXXXX)
trap 'rm -rf "$root"' EXIT
/usr/bin/python3 "$source/tests/tools/demo_drawings.py" "$root/demo" >/dev/null

# calls and failed calls of one cold run
count() {
  rm -rf "$root/tmp/_Glemu"
  mkdir -p "$root/tmp"
  env -u TEMP -u TMPDIR temp="$root/tmp" strace -f -c -o "$root/strace.txt" "$page" --types="$1" "$2" >/dev/null
  awk '$NF == "total" { print ($5 ~ /^[0-9]+$/ ? $4 " " $5 : $4 " 0") }' "$root/strace.txt"
}

status=0
for kind in xar cmx ai; do
  drawing=$(cd "$root/demo" && ls | grep -i "\.$kind\$" | grep -v -e blank -e old | head -1)
  for n in 300 600; do
    mkdir -p "$root/$kind$n"
    for i in $(seq 1 "$n"); do cp "$root/demo/$drawing" "$root/$kind$n/d$i.$kind"; done
  done
  read -r calls300 failed300 < <(count "$kind" "$root/${kind}300")
  read -r calls600 failed600 < <(count "$kind" "$root/${kind}600")
  per=$(( (calls600 - calls300) * 100 / 300 ))
  failing=$(( failed600 - failed300 ))
  echo "$kind ($drawing): $((per / 100)).$(printf '%02d' $((per % 100))) calls a drawing, $failing failing calls for 300 more drawings"
  if (( per > 1002 || failing > 0 )); then status=1; fi
done
exit $status
