#!/usr/bin/env bash
# Fails on a colour written into a QML file instead of taken from the theme: a quoted colour
# name ("white"), a quoted hex colour ("#rrggbb", "#aarrggbb", "#rgb") or a colour built
# from numbers (Qt.rgba, Qt.rgb, Qt.hsla, Qt.hsva, Qt.hsl). "transparent" is no colour
# choice and stays allowed; comments are not read. The theme (shared/Theme.qml) is the one
# file that defines colours.
#
# Usage: qml_colours.sh FILE_OR_FOLDER...   (folders are searched for *.qml)
set -u

names='white|black|red|green|blue|yellow|orange|purple|pink|brown|gray|grey|cyan|magenta'
names+='|silver|gold|navy|teal|maroon|lime|olive|aqua|fuchsia|indigo|violet'
names+='|lightgray|lightgrey|darkgray|darkgrey'
pattern="\"(${names})\"|\"#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})\"|Qt\\.(rgba|rgb|hsla|hsva|hsl)[[:space:]]*\\("

files=()
for path in "$@"; do
    if [[ -d $path ]]; then
        while IFS= read -r -d '' file; do files+=("$file"); done \
            < <(find "$path" -name '*.qml' -print0 | sort -z)
    else
        files+=("$path")
    fi
done

found=0
for file in "${files[@]}"; do
    [[ $(basename "$file") == Theme.qml && $(basename "$(dirname "$file")") == shared ]] && continue
    # Line comments are dropped before matching (a "//" inside a string is rare in QML).
    hits=$(sed -E 's#(^|[[:space:]])//.*$##' "$file" | grep -nE "$pattern")
    if [[ -n $hits ]]; then
        while IFS= read -r hit; do
            echo "$file:$hit"
        done <<< "$hits"
        found=1
    fi
done

if (( found )); then
    echo "Colours belong in src/shared/Theme.qml: add a token there and bind to it." >&2
    exit 1
fi
echo "No colour literals outside the theme in ${#files[@]} QML files."
