#!/usr/bin/env bash
# Fetches real music files from Debian packages into a cache folder. Nothing is installed:
# each package is downloaded with apt-get download and unpacked with dpkg -x.
set -euo pipefail

dest=${QZ_FIXTURES_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quaverlark-fixtures}
packages=(
    tecnoballz-data pathogen vor gemdropx gbsplay whipper basic256
    sound-theme-freedesktop openttd-openmsx timgm6mb-soundfont afl++-doc pingus-data
)

mkdir -p "$dest"
work=$(mktemp -d)
chmod 755 "$work"  # apt-get download drops to the _apt user
trap 'rm -rf "$work"' EXIT

for pkg in "${packages[@]}"; do
    [ -f "$dest/$pkg/.done" ] && continue
    (cd "$work" && apt-get download -qq "$pkg" >/dev/null)
    deb=$(ls "$work"/"${pkg}"_*.deb | head -n 1)
    rm -rf "${dest:?}/$pkg"
    dpkg -x "$deb" "$dest/$pkg"
    rm -f "$deb"
    touch "$dest/$pkg/.done"
done
echo "fixtures in $dest"
