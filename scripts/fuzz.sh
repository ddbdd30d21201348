#!/usr/bin/env bash
# A fuzzing campaign, run by hand:  scripts/fuzz.sh [TARGET] [MINUTES]
#   TARGET   one fuzz target (xar_preview_fuzz, or xar_preview), or all of them (the default),
#            each in its own process (one worker a target), all at once;
#   MINUTES  how long each target runs (default 30; decimals allowed).
# Builds build/fuzz (clang, libFuzzer, ASan+UBSan) when it is missing or out of date. Each
# target starts from its committed inputs in fuzz/corpus/<target>/, which are only read; new
# inputs go to build/fuzz/corpus/<target>/, and the input of every crash, leak, timeout or
# out-of-memory to build/fuzz/artifacts/<target>/. After a finding the target starts again
# (from the grown corpus) until its time is up or it has MAX_FINDINGS findings (default 5).
# Prints per target: executions, executions a second, libFuzzer's coverage figures (cov: edges,
# ft: features) at the end, corpus size and findings. Exit status 1 when anything was found.
# Settings: JOBS (build jobs, default min(nproc, 4)), MAX_FINDINGS, GLEMU_BUILD_ROOT.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLEMU_BUILD_ROOT:-$root/build}/fuzz
jobs=${JOBS:-$(nproc)}
if ((jobs > 4)); then jobs=4; fi
max_findings=${MAX_FINDINGS:-5}

target=all
minutes=30
if [[ $# -ge 1 && ! $1 =~ ^[0-9.]+$ ]]; then
  target=$1
  shift
fi
if [[ $# -ge 1 ]]; then
  minutes=$1
  shift
fi
if [[ $# -gt 0 || ! $minutes =~ ^[0-9]*\.?[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh [TARGET] [MINUTES]" >&2
  exit 2
fi
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }')

command -v clang++ >/dev/null 2>&1 || {
  echo "fuzz.sh: clang++ is needed (bash scripts/setup-deps.sh installs it)" >&2
  exit 1
}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLEMU_FUZZ=ON
fi
cmake --build "$build" -j "$jobs"

mapfile -t all < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x \
  -printf '%f\n' | sort)
if [[ $target == all ]]; then
  targets=("${all[@]}")
else
  [[ $target == *_fuzz ]] || target=${target}_fuzz
  if [[ ! -x "$build/fuzz/$target" ]]; then
    echo "fuzz.sh: no fuzz target $target; there are: ${all[*]}" >&2
    exit 2
  fi
  targets=("$target")
fi

# Like the tests: a private temporary folder, no temp variable, and any sanitizer report fatal.
env_dir="$build/campaign-env"
mkdir -p "$env_dir/tmp" "$env_dir/config"
chmod 700 "$env_dir/tmp"
while IFS= read -r name; do unset "$name"; done < <(env | sed -n 's/^\([Tt][Ee][Mm][Pp]\)=.*/\1/p')
export TMPDIR="$env_dir/tmp" XDG_CONFIG_HOME="$env_dir/config"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Runs one target for the whole time, starting again after each finding. Writes
# "executions seconds cov ft findings" to $build/logs/<target>.summary.
campaign() {
  local name=$1
  local exe="$build/fuzz/$name"
  local work="$build/corpus/$name"
  local artifacts="$build/artifacts/$name"
  local logs="$build/logs/$name"
  mkdir -p "$work" "$artifacts" "$logs"
  rm -f "$logs"/run-*.log
  local corpora=("$work")
  [[ -d "$root/fuzz/corpus/$name" ]] && corpora+=("$root/fuzz/corpus/$name")
  local begin=$SECONDS executions=0 findings=0 run=0 cov=- ft=-
  while ((SECONDS - begin < seconds && findings < max_findings)); do
    run=$((run + 1))
    local log="$logs/run-$run.log"
    local status=0
    "$exe" -max_total_time=$((seconds - (SECONDS - begin))) -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "${corpora[@]}" >"$log" 2>&1 ||
      status=$?
    local units
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [[ -n $units ]] || units=$(sed -n 's/^#\([0-9]*\)[[:space:]].*/\1/p' "$log" | tail -n 1)
    executions=$((executions + ${units:-0}))
    local last
    last=$(grep -E '^#[0-9]+[[:space:]].* cov: ' "$log" | tail -n 1 || true)
    if [[ -n $last ]]; then
      cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
      ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    fi
    if ((status != 0)); then
      findings=$((findings + 1))
    fi
  done
  echo "$executions $((SECONDS - begin)) $cov $ft $findings" >"$logs.summary"
}

echo "fuzz.sh: ${#targets[@]} target(s) for ${seconds}s each; logs in $build/logs/"
started=$(date +%s)
pids=()
for name in "${targets[@]}"; do
  campaign "$name" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

found=0
printf '\n%-22s %12s %9s %7s %7s %8s  %s\n' target executions exec/s cov ft corpus findings
for name in "${targets[@]}"; do
  read -r executions elapsed cov ft findings <"$build/logs/$name.summary"
  corpus=$(find "$build/corpus/$name" -type f | wc -l)
  per_second=$((executions / (elapsed > 0 ? elapsed : 1)))
  # Artifacts written since this campaign began, whatever their kind.
  new=$(find "$build/artifacts/$name" -type f -newermt "@$started" -printf '%f\n' | sort)
  printf '%-22s %12s %9s %7s %7s %8s  %s\n' "$name" "$executions" "$per_second" "$cov" "$ft" \
    "$corpus" "$findings${new:+: $(tr '\n' ' ' <<<"$new")}"
  if ((findings > 0)); then
    found=1
    echo "  $name: inputs in $build/artifacts/$name/, logs in $build/logs/$name/" >&2
  fi
done
if ((found)); then
  echo "fuzz.sh: findings above. Mend each, then commit its input to fuzz/corpus/<target>/," >&2
  echo "where the tests replay it." >&2
  exit 1
fi
