#!/usr/bin/env bash
# Builds the project in Release into its own folder, runs every bench_* program with Google
# Benchmark's JSON output and prints one table: name, figure, unit, budget, reference, ratio.
# Budgets and references come from bench/budgets.txt; a benchmark without an entry there
# gets a row with its real time.
#
#   bash bench/run.sh                        # every benchmark
#   bash bench/run.sh bench_startup ...      # only these programs (the build is the same)
#   OWLVANA_BENCH_BUILD_DIR=/tmp/b bash bench/run.sh
#   OWLVANA_BENCH_ARGS='--benchmark_repetitions=3' bash bench/run.sh
#
# The JSON and each program's console output stay in <build>/bench-results/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${OWLVANA_BENCH_BUILD_DIR:-$source_dir/build-bench}
jobs=${OWLVANA_BENCH_JOBS:-$(nproc)}
read -r -a extra_args <<<"${OWLVANA_BENCH_ARGS:-}"

mkdir -p "$build_dir"
build_log=$build_dir/bench-build.log
if ! cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DOWLVANA_BUILD_TESTS=ON -DOWLVANA_BUILD_BENCH=ON >"$build_log" 2>&1; then
    tail -n 40 "$build_log" >&2
    exit 1
fi

# One program per bench/bench_<name>.cpp; the fake model server is started by some of them.
programs=()
for source in "$source_dir"/bench/bench_*.cpp; do
    [ -e "$source" ] && programs+=("$(basename "$source" .cpp)")
done
if [ $# -gt 0 ]; then
    programs=("$@")
fi
if [ ${#programs[@]} -eq 0 ]; then
    echo "bench/run.sh: no bench_*.cpp in $source_dir/bench" >&2
    exit 1
fi
echo "Building ${programs[*]} (Release, $build_dir)" >&2
if ! cmake --build "$build_dir" --parallel "$jobs" --target "${programs[@]}" fake-model-server \
    >>"$build_log" 2>&1; then
    tail -n 40 "$build_log" >&2
    exit 1
fi

results=$build_dir/bench-results
rm -rf "$results"
mkdir -p "$results"
failed=()
for program in "${programs[@]}"; do
    executable=$build_dir/bench/$program
    if [ ! -x "$executable" ]; then
        echo "  $program: not built (Google Benchmark missing?)" >&2
        failed+=("$program")
        continue
    fi
    echo "Running $program" >&2
    if ! (cd "$build_dir" && QT_QPA_PLATFORM=offscreen OWLVANA_SOURCE_DIR="$source_dir" \
        OWLVANA_BUILD_DIR="$build_dir" FAKE_MODEL_SERVER="$build_dir/tests/fake-model-server" \
        "$executable" --benchmark_out="$results/$program.json" --benchmark_out_format=json \
        ${extra_args[@]+"${extra_args[@]}"}) >"$results/$program.log" 2>&1; then
        echo "  $program failed, see $results/$program.log" >&2
        failed+=("$program")
    fi
done

python3 - "$source_dir/bench/budgets.txt" "$results" "${programs[@]}" <<'PY'
import fnmatch
import json
import math
import os
import sys

budget_file, results, programs = sys.argv[1], sys.argv[2], sys.argv[3:]

# budgets.txt: <name glob> <figure> <unit> <budget> <reference>, '#' starts a comment.
rules = []
with open(budget_file, encoding="utf-8") as f:
    for number, line in enumerate(f, 1):
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) != 5:
            print(f"budgets.txt:{number}: expected 5 fields, got {len(fields)}", file=sys.stderr)
            continue
        rules.append(fields)

SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def lookup(entry, key, unit):
    """A time field converted to `unit`, or a counter as it is."""
    if key in ("real_time", "cpu_time") and key in entry:
        scale = SECONDS.get(entry.get("time_unit", "ns"), 1e-9)
        return entry[key] * scale / SECONDS.get(unit, scale)
    value = entry.get(key)
    return float(value) if isinstance(value, (int, float)) else None


def show(value):
    if value is None:
        return "-"
    if value == 0 or 0.01 <= abs(value) < 1e6:
        return f"{value:.3g}" if abs(value) < 10 else f"{value:.1f}"
    return f"{value:.3e}"


rows = []
for program in programs:
    path = os.path.join(results, program + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        rows.append((program, "no results", "", "", "", "", ""))
        continue
    # With repetitions, the mean stands for its runs.
    means = {e.get("run_name") for e in entries
             if e.get("run_type") == "aggregate" and e.get("aggregate_name") == "mean"}
    for entry in entries:
        name = entry.get("run_name", entry.get("name", "?"))
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") != "mean":
                continue
        elif name in means:
            continue
        if entry.get("error_occurred"):
            rows.append((name, "error: " + entry.get("error_message", ""), "", "", "", "", ""))
            continue
        matching = [r for r in rules if fnmatch.fnmatchcase(name, r[0])]
        if not matching:
            unit = entry.get("time_unit", "ns")
            rows.append((name, show(lookup(entry, "real_time", unit)), unit, "-", "-", "-", ""))
            continue
        for pattern, figure, unit, budget, reference in matching:
            value = lookup(entry, figure, unit)
            label = name if len(matching) == 1 else f"{name} [{figure}]"
            if reference == "-":
                ref = None
            elif number(reference) is not None:
                ref = number(reference)
            else:
                ref = lookup(entry, reference, unit)
            ratio = value / ref if value is not None and ref else None
            status = ""
            if budget.endswith("x") and number(budget[:-1]) is not None:
                limit, measured = number(budget[:-1]), ratio
            else:
                limit, measured = number(budget), value
            if limit is not None and measured is not None:
                status = "ok" if measured <= limit else "OVER"
            rows.append((label, show(value), unit, budget, show(ref),
                         "-" if ratio is None else f"{ratio:.2f}", status))

header = ("name", "figure", "unit", "budget", "reference", "ratio", "")
widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
for row in [header] + rows:
    cells = [str(row[0]).ljust(widths[0])] + [str(c).rjust(w) for c, w in zip(row[1:], widths[1:])]
    print("  ".join(cells).rstrip())
PY

if [ ${#failed[@]} -ne 0 ]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
