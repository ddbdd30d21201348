#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change a C++ file under src/, tests/, bench/
# or fuzz/, when clang-tidy warns about a file of src/ (the repository's .clang-format and
# .clang-tidy; Debian 12's clang 14 tools, whose output is what the tree is kept to), or when
# ESLint (pinned in tools/eslint, installed there from the npm registry on the first run and
# whenever its lock file changes) reports on a JavaScript file of src/.
# Usage: scripts/lint.sh BUILD_DIR   (a configured tree holding compile_commands.json)
# Settings: LINT_JOBS (parallel clang-tidy runs, default nproc).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
db=${1:?usage: lint.sh BUILD_DIR}
lint_jobs=${LINT_JOBS:-$(nproc)}
cd "$root"

pick() {
  if command -v "$1-14" >/dev/null 2>&1; then echo "$1-14"; else echo "$1"; fi
}
format=$(pick clang-format)
tidy=$(pick clang-tidy)
for tool in "$format" "$tidy"; do
  version=$("$tool" --version | grep -o 'version [0-9]*' | head -n 1 | grep -o '[0-9]*$' || true)
  if [[ "$version" != 14 ]]; then
    echo "lint: $tool is version ${version:-unknown}; the tree is kept to clang 14's tools" >&2
    exit 1
  fi
done

mapfile -t sources < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
mapfile -t unformatted < <(printf '%s\0' "${sources[@]}" | xargs -0 -P "$lint_jobs" -n 8 \
  sh -c 'for f; do "$0" --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$format" |
  sort)
if ((${#unformatted[@]} > 0)); then
  echo "lint: clang-format would change these files (run $format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
fi
echo "lint: clang-format checked ${#sources[@]} files"

# Every translation unit of src/ that the build compiles, the window's included (its Qt include
# paths come from the compile database); headers of src/ are checked through them.
if [[ ! -f "$db/compile_commands.json" ]]; then
  echo "lint: $db/compile_commands.json is missing: configure the tree first" >&2
  exit 1
fi
mapfile -t units < <(python3 - "$db/compile_commands.json" "$root/src/" <<'EOF'
import json, sys
prefix = sys.argv[2]
for f in sorted({e["file"] for e in json.load(open(sys.argv[1])) if e["file"].startswith(prefix)}):
    print(f)
EOF
)
if ((${#units[@]} == 0)); then
  echo "lint: the compile database of $db names no file of src/" >&2
  exit 1
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Each unit's report goes to a log of its own; a unit with a warning is listed in "failed".
printf '%s\0' "${units[@]}" | xargs -0 -P "$lint_jobs" -n 1 sh -c \
  '"$0" -p "$1" --quiet --warnings-as-errors="*" "$3" >"$2/$(echo "$3" | tr / _).log" 2>&1 ||
   echo "$3" >>"$2/failed"' "$tidy" "$db" "$logs"
if [[ -s "$logs/failed" ]]; then
  echo "lint: clang-tidy reports on these files:" >&2
  sort "$logs/failed" | sed "s|^$root/|  |" >&2
  for log in "$logs"/*.log; do
    grep -E ': (warning|error):' "$log" >&2 || true
  done
fi
echo "lint: clang-tidy checked ${#units[@]} files of src/"

eslint_dir=tools/eslint
eslint=$eslint_dir/node_modules/.bin/eslint
installed_lock=$eslint_dir/node_modules/.glemu-installed-lock.json
if [[ ! -x "$eslint" ]] || ! cmp -s "$eslint_dir/package-lock.json" "$installed_lock"; then
  (cd "$eslint_dir" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$eslint_dir/package-lock.json" "$installed_lock"
fi
mapfile -t scripts < <(find src -type f -name '*.js' | sort)
eslint_failed=0
if ! "$eslint" --no-eslintrc -c "$eslint_dir/eslintrc.json" --max-warnings 0 "${scripts[@]}"; then
  echo "lint: ESLint reports on the scripts above" >&2
  eslint_failed=1
fi
echo "lint: ESLint checked ${#scripts[@]} files of src/"

if ((${#unformatted[@]} > 0)) || [[ -s "$logs/failed" ]] || ((eslint_failed)); then
  exit 1
fi
