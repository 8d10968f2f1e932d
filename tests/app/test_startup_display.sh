#!/usr/bin/env bash
# Starting the real app without a display: --version and --help answer as usual; a start
# with no display named, or with one that cannot be reached, ends with one line that names
# DISPLAY, WAYLAND_DISPLAY and the offscreen platform, and status 1 (never Qt's abort).
set -euo pipefail
app=${OWLVANA_APP:?OWLVANA_APP is not set}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# run <VAR=value...> -- <arguments...>: the app without any display, its output in $out.
run() {
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    status=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp/home" \
        XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
        "${vars[@]}" timeout 30 "$app" "$@" 2>&1) || status=$?
}

expect_no_display_line() {
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "more than one line: $out"
    case $out in
    *DISPLAY*WAYLAND_DISPLAY*QT_QPA_PLATFORM=offscreen*) ;;
    *) fail "the line does not name DISPLAY, WAYLAND_DISPLAY and the offscreen option: $out" ;;
    esac
    case $out in *Reinstalling* | *Aborted* | *"core dumped"*) fail "Qt's abort: $out" ;; esac
}

case_name="--version"
run -- --version
[ "$status" = 0 ] || fail "exit status $status: $out"
[ "$out" = "owlvana 1.0.0" ] || fail "printed: $out"

case_name="--help"
run -- --help
[ "$status" = 0 ] || fail "exit status $status: $out"
case $out in *"Usage:"*"--version"*"--model-server"*) ;; *) fail "printed: $out" ;; esac
case $out in *ask-and-quit*) fail "the test switch shows in the help" ;; esac

case_name="no display"
run -- 
expect_no_display_line

case_name="the desktop platform asked for by name"
run QT_QPA_PLATFORM=xcb -- 
expect_no_display_line

case_name="a display that cannot be reached"
run DISPLAY=:917 QT_QPA_PLATFORM=xcb --
expect_no_display_line

case_name="offscreen needs no display"
run QT_QPA_PLATFORM=offscreen -- --self-test
[ "$status" = 0 ] || fail "exit status $status: $out"

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "all startup display cases passed"
