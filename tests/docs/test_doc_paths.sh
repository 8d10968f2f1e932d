#!/usr/bin/env bash
# Every file, folder and test named in the README and docs/ exists.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checker="$here/doc_paths.py"

# The checker itself, on a small tree: it resolves the short forms the docs use and
# reports exactly the names that are missing.
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture/src/app" "$fixture/tests/app" "$fixture/docs" "$fixture/bench"
touch "$fixture/README.md" "$fixture/src/app/Present.h" "$fixture/tests/app/tst_present.cpp" \
      "$fixture/bench/bench_present.cpp"
printf 'add_test(NAME lint/present COMMAND true)\n' > "$fixture/CMakeLists.txt"
cat > "$fixture/docs/page.md" <<'PAGE'
`app/Present` and `src/app/Present.h`, [a link](bench/bench_present.cpp), `app/tst_present`,
`lint/present`, `model/kind` is a preference key, `<build>/x/y` is generated.
`app/Absent` and [another](bench/bench_absent) and `lint/absent`.
PAGE
if output=$(python3 "$checker" "$fixture"); then
    echo "FAIL: the checker passed a page naming missing files"; echo "$output"; exit 1
fi
expected=$'docs/page.md:3: `app/Absent` names nothing\ndocs/page.md:3: `bench/bench_absent` names nothing\ndocs/page.md:3: `lint/absent` names nothing'
if [[ "$(grep 'names nothing' <<<"$output")" != "$expected" ]]; then
    echo "FAIL: the checker reported something else than the three missing names:"; echo "$output"; exit 1
fi

# The real docs.
python3 "$checker" "${OWLVANA_SOURCE_DIR:-$here/../..}"
