#!/usr/bin/env bash
# The private X server must take every client, also one that connects the moment the
# previous one left. An X server that resets when its last client disconnects drops such a
# client (connection reset or end of file before the setup reply), which made the
# accessibility road fail now and then with "could not connect to display". Here many
# handshakes follow each other back to back, each one the server's only client.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=/usr/bin/python3
for tool in Xvfb xauth "$python"; do
    command -v "$tool" >/dev/null || { echo "FAIL: missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

xserver=$("$python" "$here/private_xserver.py" --auth "$tmp/Xauthority" --log "$tmp/xvfb.log") ||
    { cat "$tmp/xvfb.log" >&2; echo "FAIL: no X server could be started" >&2; exit 1; }
read -r display xvfb_pid <<<"$xserver"

"$python" - "$here" "$tmp/Xauthority" "${display#:}" <<'PY'
import subprocess
import sys

sys.path.insert(0, sys.argv[1])
import private_xserver  # noqa: E402

auth, display = sys.argv[2], sys.argv[3]
entries = subprocess.run(["xauth", "-f", auth, "list"], check=True, capture_output=True,
                         text=True).stdout.split()
cookie = bytes.fromhex(entries[-1])
addresses = (f"\0/tmp/.X11-unix/X{display}", f"/tmp/.X11-unix/X{display}")
failed = 0
rounds = 300
for index in range(rounds):
    if not private_xserver.handshake(addresses[index % 2], cookie):
        failed += 1
if failed:
    print(f"FAIL: {failed} of {rounds} back-to-back clients were refused", file=sys.stderr)
    sys.exit(1)
print(f"{rounds} back-to-back clients accepted")
PY
