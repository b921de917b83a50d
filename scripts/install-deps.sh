#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only those missing.
# Fonts: the window names "Noto Sans" after "Segoe UI" and draws emoji from Noto Color Emoji.
# The SVG and WebP image plugins: the viewer must refuse SVG even where the plugin is
# installed (most Qt desktops have it), and decodes WebP.
# python3: a mail-store test holds a POSIX lock from a second process with it.
# clang-format: a test checks that every C++ file matches .clang-format.
# xvfb and xauth: the window tests of sizes also run under a real X server (xvfb-run, Qt's xcb platform).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgmime-3.0-dev nlohmann-json3-dev libssl-dev libgumbo-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji
  libqt6svg6 qt6-image-formats-plugins
  python3 clang-format
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) or install sudo, then run this again." >&2
    exit 1
  fi
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
