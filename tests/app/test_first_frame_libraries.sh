#!/usr/bin/env bash
# The window's first frame and its home screen load only what they draw. Up to its home
# screen (where the self-test quits) the app must not initialise the modules of screens
# presented later (dialogs, layouts) or the text recognition engine (loaded at first use);
# before the first frame not the camera's media back end either (started after it). The
# dynamic loader's own record of the libraries it initialised is the witness, on the same
# stream as the self-test's milestones so that it shows what came before the first frame.
set -euo pipefail
app=${OWLVANA_APP:?OWLVANA_APP is not set}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runtime"
chmod 700 "$tmp/runtime"

env -u OWLVANA_RELAY_URL -u OWLVANA_RELAY_PARTIAL_KEY -u OWLVANA_OPENAI_API_KEY \
    -u OWLVANA_ANALYTICS_ENDPOINT QT_QPA_PLATFORM=offscreen HOME="$tmp" \
    XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" LD_DEBUG=files \
    timeout 60 "$app" --self-test >"$tmp/app.log" 2>&1 ||
    { cat "$tmp/app.log"; echo "FAIL: owlvana --self-test failed" >&2; exit 1; }

grep -q '^Self-test: first frame' "$tmp/app.log" || { echo "FAIL: no first frame" >&2; exit 1; }
grep -q '^Self-test: home screen' "$tmp/app.log" || { echo "FAIL: no home screen" >&2; exit 1; }
initialised() { sed -n 's/.*calling init: //p' | sort -u; }
whole_run=$(initialised <"$tmp/app.log")
before_first_frame=$(sed '/^Self-test: first frame/q' "$tmp/app.log" | initialised)
# The check sees what it should: the Qt Quick library is always initialised.
grep -q 'libQt6Quick\.so' <<<"$before_first_frame" ||
    { echo "FAIL: no Qt Quick in the record" >&2; exit 1; }

failures=0
# absent <libraries> <when> <name...>
absent() {
    local libraries=$1 when=$2
    shift 2
    for unwanted in "$@"; do
        if grep -q "/$unwanted[.-]" <<<"$libraries"; then
            echo "FAIL: $unwanted is loaded $when" >&2
            failures=$((failures + 1))
        fi
    done
}
absent "$whole_run" "by the home screen" libQt6QuickDialogs2 libqtquickdialogsplugin \
    libQt6QuickLayouts libtesseract liblept libowlvana_recognition
absent "$before_first_frame" "before the first frame" libgstreamermediaplugin \
    libffmpegmediaplugin libgstreamer-1.0
[ "$failures" -eq 0 ] || exit 1
echo "first frame: $(wc -l <<<"$before_first_frame") libraries; home screen: $(wc -l <<<"$whole_run")"
