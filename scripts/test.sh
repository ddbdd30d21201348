#!/usr/bin/env bash
# Runs every test of Glemu on a Debian 12 machine, installing what it lacks first:
#   0. scripts/lint.sh: clang-format and clang-tidy find nothing to change;
#   1. build/release: build everything, run ctest (all labels);
#   2. build/sanitize: core libraries and tests with ASan+UBSan, ctest -L core;
#   3. build/fuzz: every libFuzzer target for FUZZ_SECONDS (default 20) each;
#   4. every benchmark once, briefly, to prove that it runs.
# A second run installs nothing and builds only what changed. Any failure stops the run with a
# message naming the step, and the exit status is non-zero.
# The trees are CMakePresets.json's release, sanitize and fuzz presets.
# Settings: JOBS (parallel build jobs, default min(nproc, 4)), LINT_JOBS (parallel clang-tidy
# runs, default nproc), FUZZ_SECONDS, CXX_SANITIZE (the sanitizer tree's compiler, default the
# preset's clang++), GLEMU_BUILD_ROOT (the folder holding the three trees, default build/).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

jobs=${JOBS:-$(nproc)}
if ((jobs > 4)); then jobs=4; fi
fuzz_seconds=${FUZZ_SECONDS:-20}
build=${GLEMU_BUILD_ROOT:-$root/build}
start=$SECONDS
current="setup"

step() {
  current=$1
  printf '\n==== %s (%ds)\n' "$1" $((SECONDS - start))
}
on_error() {
  printf '\ntest.sh: FAILED in step "%s" (exit status %s)\n' "$current" "$1" >&2
}
trap 'on_error $?' ERR

# Tests get a private temporary folder (hence their own work folder) and settings folder, so a
# run never touches the user's own glemu.ini or work folder.
isolate_env() {
  local dir=$1
  mkdir -p "$dir/tmp" "$dir/config"
  chmod 700 "$dir/tmp"
  while IFS= read -r name; do unset "$name"; done < <(env | sed -n 's/^\([Tt][Ee][Mm][Pp]\)=.*/\1/p')
  export TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$dir/config"
}

# Any sanitizer report, leaks included, ends the program with a failure.
sanitizer_env() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
}

# Configures a tree from its preset; -B puts it under GLEMU_BUILD_ROOT.
configure() {
  local preset=$1
  shift
  cmake -S "$root" --preset "$preset" -B "$build/$preset" -Wno-dev "$@"
}

sanitize_args=()
if [[ -n "${CXX_SANITIZE:-}" ]]; then sanitize_args=(-DCMAKE_CXX_COMPILER="$CXX_SANITIZE"); fi

# Tests that need the third-party samples (GLEMU_SAMPLES_DIR) and find none name themselves
# here; the summary at the end lists them.
mkdir -p "$build"
export GLEMU_SKIP_LOG="$build/skipped-for-samples.txt"
rm -f "$GLEMU_SKIP_LOG"

step "install missing Debian packages"
bash "$root/scripts/setup-deps.sh"

step "configure $build/release"
configure release

# Cheap, so first; it reads the compile database of the release tree.
step "clang-format and clang-tidy (scripts/lint.sh)"
bash "$root/scripts/lint.sh" "$build/release"

step "build $build/release"
cmake --build "$build/release" -j "$jobs"

step "ctest $build/release (all labels)"
(
  isolate_env "$build/release/test-env"
  # The Qt tests run on the offscreen platform through their own ctest environment; the
  # end-to-end window test needs its Xvfb display, so QT_QPA_PLATFORM is not forced here.
  unset QT_QPA_PLATFORM
  if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  ctest --test-dir "$build/release" --output-on-failure --no-tests=error
)

step "configure and build $build/sanitize (${CXX_SANITIZE:-clang++}, ASan+UBSan, core only)"
configure sanitize "${sanitize_args[@]}"
cmake --build "$build/sanitize" -j "$jobs"

step "ctest -L core $build/sanitize"
(
  isolate_env "$build/sanitize/test-env"
  sanitizer_env
  ctest --test-dir "$build/sanitize" -L core --output-on-failure --no-tests=error
)

step "configure and build $build/fuzz (clang++, libFuzzer)"
command -v clang++ >/dev/null 2>&1 || { echo "test.sh: clang++ is needed for fuzzing" >&2; false; }
configure fuzz
cmake --build "$build/fuzz" -j "$jobs"

step "run each fuzz target for ${fuzz_seconds}s"
(
  isolate_env "$build/fuzz/test-env"
  sanitizer_env
  mapfile -t fuzzers < <(find "$build/fuzz/fuzz" -maxdepth 1 -type f -name '*_fuzz' \
    -perm -u+x 2>/dev/null | sort)
  echo "fuzz targets: ${#fuzzers[@]}"
  for exe in "${fuzzers[@]}"; do
    name=$(basename "$exe")
    # New inputs go to the build tree; the committed seeds are only read.
    work="$build/fuzz/corpus/$name"
    artifacts="$build/fuzz/artifacts/$name"
    log="$build/fuzz/logs/$name.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    corpora=("$work")
    [[ -d "$root/fuzz/corpus/$name" ]] && corpora+=("$root/fuzz/corpus/$name")
    printf '%-28s ' "$name"
    if "$exe" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "${corpora[@]}" >"$log" 2>&1; then
      echo "ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') runs)"
    else
      echo "CRASH"
      tail -n 60 "$log" >&2
      echo "test.sh: $name failed; the input is in $artifacts, the log in $log" >&2
      false
    fi
  done
)

step "run each benchmark once"
(
  isolate_env "$build/release/bench-env"
  mapfile -t benches < <(find "$build/release/bench" -maxdepth 1 -type f -name '*_bench' \
    -perm -u+x 2>/dev/null | sort)
  echo "benchmarks: ${#benches[@]}"
  for exe in "${benches[@]}"; do
    echo "-- $(basename "$exe")"
    # The window's 10,000-drawing cases take minutes and gigabytes in the browser engine; the
    # 1,000-drawing ones prove that it runs.
    only=()
    [[ $(basename "$exe") == window_refresh_bench ]] && only=(--benchmark_filter='/1000/')
    "$exe" --benchmark_min_time=0.01 "${only[@]}"
  done
)

trap - ERR
printf '\ntest.sh: all steps passed in %ds\n' $((SECONDS - start))
if [[ -s "$GLEMU_SKIP_LOG" ]]; then
  samples=$(sed -n 's/^GLEMU_SAMPLES_DIR:[A-Z]*=//p' "$build/release/CMakeCache.txt")
  printf 'test.sh: skipped, as the third-party samples are absent from %s: %s\n' "$samples" \
    "$(sort -u "$GLEMU_SKIP_LOG" | paste -sd, - | sed 's/,/, /g')"
fi
