#!/usr/bin/env bash
# The README's demo command on the built tree: `bash scripts/run.sh --demo` starts the demo
# model server and the app against it (offscreen here); the test switch asks one question,
# prints the saved answer and quits. Every demo answer says it is one; the first shows what
# an answer can hold; a follow-up question gets the follow-up answer. The server is gone
# once the app has ended.
set -euo pipefail
source_dir=${OWLVANA_SOURCE_DIR:?OWLVANA_SOURCE_DIR is not set}
build_dir=${OWLVANA_BUILD_DIR:?OWLVANA_BUILD_DIR is not set}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runtime"
chmod 700 "$tmp/runtime"
failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# demo <question>: one run of the README's command, its output in $out.
demo() {
    status=0
    out=$(cd "$tmp" && env -u OWLVANA_RELAY_URL -u OWLVANA_RELAY_PARTIAL_KEY \
        -u OWLVANA_OPENAI_API_KEY -u DISPLAY -u WAYLAND_DISPLAY \
        HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config" \
        XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" QT_QPA_PLATFORM=offscreen \
        OWLVANA_SKIP_INSTALL=1 OWLVANA_BUILD_DIR="$build_dir" \
        timeout 180 bash "$source_dir/scripts/run.sh" --demo --ask-and-quit "$1" 2>&1) ||
        status=$?
}

expect() {
    case $out in *"$1"*) ;; *) fail "no \"$1\" in the output" ;; esac
}

case_name="first answer"
demo "Solve x^2 - 5x + 6 = 0"
[ "$status" = 0 ] || fail "exit status $status"
expect "First answer:"
expect "**Demo answer.**"
expect "## Solving a quadratic equation"
expect "1. Find two numbers"
expect "| \$x\$ | \$x^2 - 5x + 6\$ | zero? |"
expect '```python'
expect "[quadratic equations](https://"
expect '$$x = \frac'
expect "You asked: *Solve x^2 - 5x + 6 = 0*"
port=$(printf '%s\n' "$out" | sed -n 's|^Demo model server at http://127.0.0.1:\([0-9]*\).*|\1|p')
[ -n "$port" ] || fail "the demo server's address was not shown"
if [ -n "$port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "the demo server still listens on $port"
fi
[ "$failures" = 0 ] || printf '%s\n' "$out" >&2

case_name="follow-up"
demo "Why does factoring work?"
[ "$status" = 0 ] || fail "exit status $status"
expect "**Demo answer.**"
expect "## About your follow-up"
expect "zero product property"
[ "$failures" = 0 ] || printf '%s\n' "$out" >&2

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "the demo road works"
