#!/usr/bin/env bash
# Installs what the app needs, builds it and starts it. Extra arguments go to the app.
#
#   bash scripts/run.sh            the app, with the model connection set in the app
#                                  (Settings → Model) or by the administrator
#   bash scripts/run.sh --demo     the app against a local demo model server (no key, no
#                                  network), which this script builds, starts and stops
#
# OWLVANA_BUILD_DIR chooses the build folder (default build/); OWLVANA_SKIP_INSTALL=1 skips
# the Debian packages step (for a machine that has them).
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
app_args=()
for arg in "$@"; do
    if [ "$arg" = --demo ]; then demo=1; else app_args+=("$arg"); fi
done

[ "${OWLVANA_SKIP_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh
build_dir=${OWLVANA_BUILD_DIR:-build}
[ -f "$build_dir/build.ninja" ] ||
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=(owlvana)
[ "$demo" = 0 ] || targets+=(fake-model-server)
cmake --build "$build_dir" --parallel "$(nproc)" --target "${targets[@]}"

app="$build_dir/src/owlvana"
if [ "$demo" = 0 ]; then
    exec "$app" "${app_args[@]}"
fi

# The demo server on a free port of this machine, stopped when the app ends.
server_log=$(mktemp)
"$build_dir/tests/fake-model-server" --demo --port 0 >"$server_log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; rm -f "$server_log"' EXIT
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$server_log")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "run.sh: the demo model server did not start:" >&2
    cat "$server_log" >&2
    exit 1
fi
echo "Demo model server at http://127.0.0.1:$port (answers are demo answers, not a real model)"
status=0
"$app" --model-server "http://127.0.0.1:$port" "${app_args[@]}" || status=$?
exit "$status"
