#!/usr/bin/env bash
# The first frame loads only what it draws: the self-test (which quits at the first frame)
# must not initialise the modules of screens presented later (dialogs, layouts), the camera's
# media back end (started after the first frame) or the text recognition engine (loaded at
# first use). The dynamic loader's own record of the libraries it initialised is the witness.
set -euo pipefail
app=${OWLVANA_APP:?OWLVANA_APP is not set}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runtime"
chmod 700 "$tmp/runtime"

env -u OWLVANA_RELAY_URL -u OWLVANA_RELAY_PARTIAL_KEY -u OWLVANA_OPENAI_API_KEY \
    -u OWLVANA_ANALYTICS_ENDPOINT QT_QPA_PLATFORM=offscreen HOME="$tmp" \
    XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/ld" \
    timeout 60 "$app" --self-test >"$tmp/app.log" 2>&1 ||
    { cat "$tmp/app.log"; echo "FAIL: owlvana --self-test failed" >&2; exit 1; }

initialised=$(cat "$tmp"/ld.* | sed -n 's/.*calling init: //p' | sort -u)
if [ -z "$initialised" ]; then
    echo "FAIL: the dynamic loader recorded no library" >&2
    exit 1
fi
# The check sees what it should: the Qt Quick library is always initialised.
grep -q 'libQt6Quick\.so' <<<"$initialised" || { echo "FAIL: no Qt Quick in the record" >&2; exit 1; }

failures=0
for unwanted in libQt6QuickDialogs2 libqtquickdialogsplugin libQt6QuickLayouts \
    libgstreamermediaplugin libffmpegmediaplugin libgstreamer-1.0 libtesseract liblept \
    libowlvana_recognition; do
    if grep -q "/$unwanted[.-]" <<<"$initialised"; then
        echo "FAIL: $unwanted is loaded before the first frame" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "first frame: $(wc -l <<<"$initialised") libraries, none of the later screens' or engines'"
