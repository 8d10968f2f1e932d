#!/usr/bin/env bash
# The colour check itself: each line of the table, alone in a QML file, must be refused or
# let through as the table says, and the theme may hold anything.
set -u
checker="$(dirname "$0")/qml_colours.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# expect|line
while IFS='|' read -r expect line; do
    [[ -z $expect ]] && continue
    mkdir -p "$work/case"
    printf 'import QtQuick\nRectangle {\n    %s\n}\n' "$line" > "$work/case/Case.qml"
    if bash "$checker" "$work/case" > /dev/null 2>&1; then got=pass; else got=fail; fi
    if [[ $got != "$expect" ]]; then
        echo "expected $expect, got $got: $line"
        failures=$((failures + 1))
    fi
done <<'TABLE'
fail|color: "white"
fail|border.color: "black"
fail|color: "#FFFFFF"
fail|color: "#66000000"
fail|color: "#fff"
fail|color: Qt.rgba(0, 0, 0, 0.5)
fail|color: Qt.rgb(1, 1, 1)
fail|color: Qt.hsla(0.5, 1, 0.5, 1)
fail|color: Qt.hsva (0.5, 1, 0.5, 1)
fail|color: dark ? "#000000" : "#FFFFFF"
fail|GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
pass|color: Theme.label
pass|color: "transparent"
pass|color: Theme.tinted(Theme.accent, 0.2)
pass|color: Qt.darker(Theme.accent, 1.5)
pass|// was "white" before the theme
pass|text: qsTr("White and black")
pass|text: "#1 answer"
pass|objectName: "typeChip1"
TABLE

# The theme is where colours live.
mkdir -p "$work/theme/shared"
printf 'pragma Singleton\nimport QtQuick\nQtObject {\n    readonly property color label: "#000000"\n}\n' \
    > "$work/theme/shared/Theme.qml"
if ! bash "$checker" "$work/theme" > /dev/null 2>&1; then
    echo "the theme itself was refused"
    failures=$((failures + 1))
fi

if (( failures )); then
    echo "$failures case(s) wrong"
    exit 1
fi
echo "every case as expected"
