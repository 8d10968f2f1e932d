#!/usr/bin/env bash
# End to end through the desktop accessibility bus: the real app on its own X server (Xvfb),
# in a private D-Bus session with the AT-SPI bus, talking to the fake model server, with a
# temporary HOME and XDG folders, the file camera and the onboarding already seen. The
# Python driver (atspi_road.py) finds every control by role and accessible name: Manual
# Entry, type a question, Submit, the streamed answer, Close, History, the saved row.
# Every tool it needs is installed by scripts/install-deps.sh; a missing one fails the test.
set -euo pipefail
app=${OWLVANA_APP:?OWLVANA_APP is not set}
server=${FAKE_MODEL_SERVER:?FAKE_MODEL_SERVER is not set}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=/usr/bin/python3

missing=()
for tool in Xvfb dbus-run-session dbus-daemon "$python"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi-bus-launcher)
[ -x /usr/libexec/at-spi2-registryd ] || missing+=(at-spi2-registryd)
"$python" -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -ne 0 ]; then
    echo "FAIL: missing ${missing[*]}: run scripts/install-deps.sh" >&2
    exit 1
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

# wait_for_line <file> <pattern>: the first line of <file> matching <pattern>, within 15 s.
wait_for_line() {
    local line
    for _ in $(seq 150); do
        line=$(grep -m 1 -E "$2" "$1" 2>/dev/null || true)
        if [ -n "$line" ]; then
            echo "$line"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# An X server on a display nobody uses: no lock file, and no server answering on its
# abstract socket either (that one is shared with other mount namespaces on this network,
# where a display's lock file is not visible). Starting high keeps clear of desktops.
display_in_use() {
    [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] ||
        "$python" -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect("\0/tmp/.X11-unix/X" + sys.argv[1])' \
            "$1" 2>/dev/null
}
display=
for candidate in $(seq $((50 + RANDOM % 200)) 400); do
    display_in_use "$candidate" || { display=$candidate; break; }
done
[ -n "$display" ] || { echo "FAIL: no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 600x1000x24 -nolisten tcp 2>"$tmp/xvfb.log" &
pids+=($!)
# Ready once its socket takes connections.
ready=
for _ in $(seq 150); do
    if "$python" -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' \
        "/tmp/.X11-unix/X$display" 2>/dev/null; then
        ready=1
        break
    fi
    sleep 0.1
done
[ -n "$ready" ] || { cat "$tmp/xvfb.log" >&2; echo "FAIL: Xvfb did not start on :$display" >&2; exit 1; }

# The model: a fixed answer streamed in small pieces.
answer="Owls hoot to mark their territory and to call their mates."
"$server" --delay 5 --answer "$answer" >"$tmp/server.log" 2>&1 &
pids+=($!)
listening=$(wait_for_line "$tmp/server.log" '^listening on 127\.0\.0\.1:[0-9]+$') ||
    { cat "$tmp/server.log" >&2; echo "FAIL: the fake model server did not start" >&2; exit 1; }
port=${listening##*:}

# A first-time user who has already been through the onboarding.
home=$tmp/home
mkdir -p "$home" "$tmp/xdg/config/owlvana" "$tmp/xdg/data" "$tmp/xdg/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"
printf '[General]\nonboardingPresented=true\n' >"$tmp/xdg/config/owlvana/preferences.ini"

export DISPLAY=:$display
status=0
(cd "$tmp" && env -u OWLVANA_OPENAI_API_KEY -u OWLVANA_ANALYTICS_ENDPOINT -u OWLVANA_ANALYTICS_APP_ID \
    -u XDG_STATE_HOME -u SESSION_MANAGER -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS \
    HOME="$home" XDG_CONFIG_HOME="$tmp/xdg/config" XDG_DATA_HOME="$tmp/xdg/data" \
    XDG_CACHE_HOME="$tmp/xdg/cache" XDG_RUNTIME_DIR="$tmp/runtime" \
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    NO_AT_BRIDGE=0 GTK_MODULES= \
    OWLVANA_CAMERA_FILE=pattern \
    OWLVANA_RELAY_URL="http://127.0.0.1:$port" OWLVANA_RELAY_PARTIAL_KEY="e2e-test|owlvana|local|0123456" \
    timeout 90 dbus-run-session -- "$python" "$here/atspi_road.py" --timeout 20 \
    --question "why do owls hoot at night" --answer "$answer" -- "$app") || status=$?

if [ "$status" -ne 0 ]; then
    echo "--- fake model server ---" >&2
    cat "$tmp/server.log" >&2
    echo "FAIL: the accessibility road failed (status $status)" >&2
    exit 1
fi
echo "accessibility road OK"
