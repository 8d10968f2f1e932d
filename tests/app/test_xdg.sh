#!/usr/bin/env bash
# The real app keeps its store, preferences and caches in the XDG folders and nowhere else:
# once with XDG_DATA_HOME / XDG_CONFIG_HOME / XDG_CACHE_HOME set, once with them unset (the
# XDG defaults under HOME). HOME, the working folder and the XDG folders are temporary.
set -euo pipefail
app=${OWLVANA_APP:?OWLVANA_APP is not set}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# run_app <home> [VAR=value...]: one self-test start, from an empty working folder.
run_app() {
    local home=$1
    shift
    mkdir -p "$home" "$tmp/cwd" "$tmp/runtime"
    chmod 700 "$tmp/runtime"
    (cd "$tmp/cwd" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
        -u OWLVANA_RELAY_URL -u OWLVANA_RELAY_PARTIAL_KEY -u OWLVANA_OPENAI_API_KEY \
        -u OWLVANA_ANALYTICS_ENDPOINT -u OWLVANA_ANALYTICS_APP_ID \
        HOME="$home" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=offscreen "$@" \
        timeout 60 "$app" --self-test) >"$tmp/app.log" 2>&1 ||
        { cat "$tmp/app.log"; fail "owlvana --self-test failed"; }
}

# check_tree <data> <config> <cache> <top...>: the store and the preferences are where they
# belong, and every file the run made lies inside the app's own data, config or cache folder
# (other libraries' caches may sit beside the app's in the cache folder). <top...> are the
# folders to search for strays.
check_tree() {
    local data=$1 config=$2 cache=$3
    shift 3
    local store=$data/owlvana/Owlvana.sqlite preferences=$config/owlvana/preferences.ini
    if [ -f "$store" ]; then
        tables=$(python3 -c 'import sqlite3, sys; print(" ".join(r[0] for r in sqlite3.connect(sys.argv[1]).execute("select name from sqlite_master where type = \"table\" order by name")))' "$store")
        [ -n "$tables" ] || fail "the store $store has no tables"
    else
        fail "no store at $store"
    fi
    if [ -f "$preferences" ]; then
        # Written at start-up, then set once the home screen has counted this launch's open.
        grep -qE '^firstAppOpen=(true|false)$' "$preferences" || fail "preferences.ini lacks firstAppOpen"
    else
        fail "no preferences at $preferences"
    fi
    local strays
    strays=$(find "$@" -mindepth 1 \( -type f -o -type l -o -type s -o -type p \) \
        ! -path "$data/owlvana/*" ! -path "$config/owlvana/*" ! -path "$cache/*" | sort)
    [ -z "$strays" ] || fail "files outside the app's XDG folders: $strays"
    [ -z "$(ls -A "$tmp/cwd")" ] || fail "files in the working folder: $(ls -A "$tmp/cwd")"
}

case_name="XDG variables set"
home=$tmp/home1
xdg=$tmp/xdg
run_app "$home" XDG_DATA_HOME="$xdg/data" XDG_CONFIG_HOME="$xdg/config" XDG_CACHE_HOME="$xdg/cache"
check_tree "$xdg/data" "$xdg/config" "$xdg/cache" "$xdg" "$home"
[ -z "$(ls -A "$home")" ] || fail "HOME is not empty: $(cd "$home" && find . -mindepth 1 | head -n 20)"
# A second start keeps the same installation: the identifier made on the first stays.
first_id=$(grep '^installIdentifier=' "$xdg/config/owlvana/preferences.ini" || true)
run_app "$home" XDG_DATA_HOME="$xdg/data" XDG_CONFIG_HOME="$xdg/config" XDG_CACHE_HOME="$xdg/cache"
second_id=$(grep '^installIdentifier=' "$xdg/config/owlvana/preferences.ini" || true)
[ "$first_id" = "$second_id" ] || fail "the installation identifier changed between starts"
[ -z "$(ls -A "$home")" ] || fail "HOME is not empty after the second start"

case_name="XDG defaults under HOME"
rm -rf "$tmp/cwd"
home=$tmp/home2
run_app "$home"
check_tree "$home/.local/share" "$home/.config" "$home/.cache" "$home"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "XDG folders OK"
