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
for tool in Xvfb xauth dbus-run-session dbus-daemon "$python"; do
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

# An X server only this test talks to: its own display and cookie, checked with a real
# handshake (see private_xserver.py).
xserver=$("$python" "$here/private_xserver.py" --auth "$tmp/Xauthority" --log "$tmp/xvfb.log") ||
    { cat "$tmp/xvfb.log" >&2; echo "FAIL: no X server could be started" >&2; exit 1; }
read -r display xvfb_pid <<<"$xserver"
pids+=("$xvfb_pid")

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

export DISPLAY=$display XAUTHORITY=$tmp/Xauthority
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
    echo "--- X server ---" >&2
    cat "$tmp/xvfb.log" >&2
    echo "FAIL: the accessibility road failed (status $status)" >&2
    exit 1
fi
echo "accessibility road OK"
