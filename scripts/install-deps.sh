#!/usr/bin/env bash
# The one list of Debian 12 packages Owlvana needs to build, run and test.
# Idempotent: packages already present are left alone; the package lists are
# refreshed once per run, and only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format git ca-certificates
  # Qt 6.4
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-multimedia-dev qt6-speech-dev qt6-pdf-dev qt6-svg-dev qt6-l10n-tools
  qt6-qpa-plugins qt6-image-formats-plugins libqt6sql6-sqlite libqt6svg6
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qtqml-workerscript qml6-module-qtqml-models
  qml6-module-qtqml qml6-module-qtcore qml6-module-qttest qml6-module-qtmultimedia qml6-module-qttexttospeech
  qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel
  qt6-speech-flite-plugin qt6-speech-speechd-plugin
  # the platform theme's dialogs (is there a native save dialog?)
  qt6-base-private-dev
  # screen readers told of disabled and covered items (extends a private Qt Quick class)
  qt6-declarative-private-dev
  # libraries
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-osd
  # the engine's own command-line program: the reference of bench_photo_question
  tesseract-ocr
  # text recognition models for the languages most taught at school besides English
  tesseract-ocr-deu tesseract-ocr-fra tesseract-ocr-spa tesseract-ocr-ita tesseract-ocr-por
  qtkeychain-qt6-dev libsqlite3-dev libbenchmark-dev
  # fonts for rendering, PDF export and screenshots
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji
  # outline emoji (a colour bitmap font cannot go into a PDF) and CJK for screen and PDF
  fonts-symbola fonts-wqy-microhei
  # test infrastructure
  xvfb xauth python3 nginx-light libnginx-mod-http-lua openssl apache2-bin apache2-utils
  # PDF export tests read the text layer and render pages
  poppler-utils
  # the end-to-end test through the desktop accessibility bus (AT-SPI)
  dbus dbus-daemon dbus-session-bus-common at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # packaging: dpkg-shlibdeps for the .deb, desktop-entry and AppStream validators
  dpkg-dev desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The TeX math engine: MathJax and the esbuild bundler, from npm with the lockfile in
# mathjax/ (node_modules stays out of git; CMake bundles it at build time). Node and npm
# come from Debian unless the machine already has them.
install_math_engine() {
  if ! command -v npm >/dev/null 2>&1; then
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/mathjax"
  # npm ci again only when the lockfile changed since the last install.
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.owlvana-installed-lock.json"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.owlvana-installed-lock.json"
  fi
}

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

if [ ${#missing[@]} -eq 0 ]; then
  install_math_engine
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_math_engine
echo "install-deps: installed ${#missing[@]} packages"
