#!/usr/bin/env bash
# `cmake --install` into a temporary root, then checks the installed tree: the program,
# the desktop entry, the AppStream file, the icons, the licences, that nothing else is
# installed, that the installed program starts, and that the Debian package's dependency
# list covers every QML module the app imports. Then builds the Debian package with CPack
# and checks its fields, its contents and that apt could install it on an empty machine.
set -euo pipefail
build=${OWLVANA_BUILD_DIR:?OWLVANA_BUILD_DIR is not set}
source=${OWLVANA_SOURCE_DIR:?OWLVANA_SOURCE_DIR is not set}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >"$tmp/install.log"
root=$tmp/root/usr

# Only /usr, and under it only the program, its PDF reader, its recognition module and
# shared data.
unexpected=$(cd "$tmp/root" && find . -mindepth 1 -maxdepth 2 ! -path ./usr ! -path ./usr/bin ! -path ./usr/share ! -path ./usr/libexec ! -path ./usr/lib)
[ -z "$unexpected" ] || fail "installed outside usr/bin, usr/lib, usr/libexec and usr/share: $unexpected"
# The text recognition module, in the program's private library folder (usr/lib/owlvana, or
# its multiarch form), alone there.
lib_files=$(cd "$root/lib" && find . -type f | sort | tr '\n' ' ')
[[ "$lib_files" =~ ^\./([a-z0-9_-]+/)?owlvana/libowlvana_recognition\.so\ $ ]] ||
    fail "usr/lib holds '$lib_files' instead of just owlvana/libowlvana_recognition.so"
recognition_module=$(cd "$tmp/root" && find ./usr/lib -name libowlvana_recognition.so | head -n 1)
libexec_files=$(cd "$root/libexec" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$libexec_files" = "./owlvana ./owlvana/owlvana-pdf-text " ] ||
    fail "usr/libexec holds '$libexec_files' instead of just owlvana/owlvana-pdf-text"
[ -x "$root/libexec/owlvana/owlvana-pdf-text" ] || fail "the PDF reader is not executable"
unexpected=$(cd "$root/share" && find . -mindepth 1 -maxdepth 1 ! -name applications ! -name metainfo ! -name icons ! -name doc ! -name owlvana)
[ -z "$unexpected" ] || fail "unexpected folders in usr/share: $unexpected"
# The TeX math engine's bundle, found by the program beside its own folder.
ls "$root/share/owlvana/"*.js >/dev/null 2>&1 || fail "the math engine's script is not installed in usr/share/owlvana"
bin_files=$(cd "$root/bin" && ls -A)
[ "$bin_files" = owlvana ] || fail "usr/bin holds '$bin_files' instead of just owlvana"

# The program.
[ -x "$root/bin/owlvana" ] || fail "usr/bin/owlvana is missing or not executable"
file_type=$(head -c 4 "$root/bin/owlvana" | od -An -c | tr -d ' ')
[ "$file_type" = '177ELF' ] || fail "usr/bin/owlvana is not an ELF program"

# The desktop entry.
desktop=$root/share/applications/owlvana.desktop
if [ ! -f "$desktop" ]; then
    fail "usr/share/applications/owlvana.desktop is missing"
else
    for line in 'Type=Application' 'Name=Owlvana' 'Exec=owlvana' 'Icon=owlvana' \
        'StartupWMClass=owlvana' 'Categories=Education;'; do
        grep -qxF "$line" "$desktop" || fail "desktop entry lacks the line '$line'"
    done
    grep -q '^Comment=..*' "$desktop" || fail "desktop entry has no Comment"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
    else
        echo "note: desktop-file-validate not installed, entry checked by its lines only"
    fi
fi

# The AppStream metadata, which names the desktop entry it describes.
metainfo=$(find "$root/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n 1)
if [ -z "$metainfo" ]; then
    fail "no AppStream file in usr/share/metainfo"
else
    component_id=$(python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); print(r.findtext("id"), r.findtext("launchable"), r.get("type"))' "$metainfo")
    [ "$component_id" = "$(basename "$metainfo" .metainfo.xml) owlvana.desktop desktop-application" ] ||
        fail "AppStream file: id, launchable or type wrong: $component_id"
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
            { cat "$tmp/appstream.log"; fail "appstreamcli rejects $(basename "$metainfo")"; }
    else
        echo "note: appstreamcli not installed, AppStream file checked by its fields only"
    fi
fi

# The icons: the SVG and PNGs whose pixel size matches their folder.
icons=$root/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/owlvana.svg" 2>/dev/null || fail "scalable SVG icon missing"
for size in 16 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/owlvana.png
    if [ ! -f "$png" ]; then
        fail "icon ${size}x${size} missing"
        continue
    fi
    dims=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    print("not-a-png")
else:
    print("%dx%d" % struct.unpack(">II", data[16:24]))' "$png")
    [ "$dims" = "${size}x${size}" ] || fail "icon ${size}x${size} is $dims"
done
# A rendered icon is not blank: its pixels differ.
python3 -c '
import sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat = 8, b""
while pos < len(data):
    length = int.from_bytes(data[pos:pos + 4], "big")
    if data[pos + 4:pos + 8] == b"IDAT":
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
raw = zlib.decompress(idat)
sys.exit(0 if len(set(raw)) > 16 else 1)' "$icons/48x48/apps/owlvana.png" 2>/dev/null ||
    fail "the 48x48 icon is blank or unreadable"

# The licences.
docs=$root/share/doc/owlvana
cmp -s "$source/src/shared/icons/LICENSE.txt" "$docs/LICENSE.lucide-icons.txt" ||
    fail "the icon licence is not installed in usr/share/doc/owlvana"
if [ -f "$source/LICENSE" ]; then
    cmp -s "$source/LICENSE" "$docs/LICENSE" || fail "LICENSE is not installed in usr/share/doc/owlvana"
fi

# The installed program starts, draws its first frame and quits.
mkdir -p "$tmp/home" "$tmp/runtime" && chmod 700 "$tmp/runtime"
if ! (cd "$tmp" && HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg/data" XDG_CONFIG_HOME="$tmp/xdg/config" \
    XDG_CACHE_HOME="$tmp/xdg/cache" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$root/bin/owlvana" --self-test >"$tmp/self-test.log" 2>&1); then
    cat "$tmp/self-test.log"
    fail "the installed owlvana --self-test failed"
fi

# Every QML module imported under src/ (and the controls style set in main()) comes from a
# Debian package that the package depends on.
depends=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_DEPENDS "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$depends" ] || fail "no CPACK_DEBIAN_PACKAGE_DEPENDS in $build/CPackConfig.cmake"
qml_dir=$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)
modules=$( (grep -rhoE '^import +[A-Za-z][A-Za-z0-9_.]*' "$source/src" --include='*.qml' |
    awk '{print $2}'; echo QtQuick.Controls.Basic) | sort -u | grep -v '^Owlvana$')
for module in $modules; do
    qmldir=$qml_dir/${module//.//}/qmldir
    if [ ! -f "$qmldir" ]; then
        fail "QML module $module is not installed on this machine ($qmldir)"
        continue
    fi
    package=$(dpkg -S "$qmldir" 2>/dev/null | head -n 1 | cut -d: -f1)
    if [ -z "$package" ]; then
        fail "no Debian package owns $qmldir"
    elif ! grep -qE "(^|[ ,|])$package([ ,|(]|$)" <<<"$depends"; then
        fail "the package does not depend on $package (QML module $module)"
    fi
done

# The Debian package: built by CPack from this build, with the libraries found by
# dpkg-shlibdeps, and installable, as far as apt can tell from its package lists, on a machine
# where nothing is installed yet.
if command -v dpkg-shlibdeps >/dev/null; then
    if cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1; then
        deb=$(find "$tmp/package" -maxdepth 1 -name 'owlvana_*.deb' | head -n 1)
        [ -n "$deb" ] || fail "cpack made no owlvana_*.deb"
        fields=$(dpkg-deb -f "$deb" Package Section Depends)
        grep -q '^Package: owlvana$' <<<"$fields" || fail "package name: $fields"
        # libtesseract5 from the recognition module, which the program loads itself.
        for needed in libqt6core6 libqt6quick6 qml6-module-qtquick-controls libqt6sql6-sqlite \
            libtesseract5; do
            grep -qE "[ ,]$needed( |,|$)" <<<"$fields" || fail "the package does not depend on $needed"
        done
        contents=$(dpkg-deb -c "$deb")
        for path in ./usr/bin/owlvana ./usr/libexec/owlvana/owlvana-pdf-text "${recognition_module:-./usr/lib/owlvana}" \
            ./usr/share/applications/owlvana.desktop \
            ./usr/share/icons/hicolor/scalable/apps/owlvana.svg ./usr/share/doc/owlvana/LICENSE.lucide-icons.txt; do
            grep -qF " $path" <<<"$contents" || fail "the package lacks $path"
        done
        libc_policy=$(apt-cache policy libc6 2>/dev/null || true)
        if grep -q 'Candidate: [0-9]' <<<"$libc_policy"; then
            : >"$tmp/empty-status"
            apt-get -s -o Dir::State::status="$tmp/empty-status" -o Debug::NoLocking=1 \
                install --no-install-recommends "$deb" >"$tmp/apt.log" 2>&1 &&
                grep -q '^Inst owlvana ' "$tmp/apt.log" ||
                { tail -n 20 "$tmp/apt.log"; fail "apt cannot install the package on an empty machine"; }
            echo "$(basename "$deb"): apt would install it with $(grep -c '^Inst ' "$tmp/apt.log") packages on an empty machine"
        else
            echo "note: no apt package lists, installation on an empty machine not simulated"
        fi
    else
        cat "$tmp/cpack.log"
        fail "cpack failed"
    fi
else
    echo "note: dpkg-shlibdeps (dpkg-dev) not installed, the Debian package is not built"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install tree OK: $(cd "$tmp/root" && find . -type f | wc -l) files, QML modules: $(echo $modules)"
