#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with. Idempotent and quiet:
# apt-get runs only when a package is missing.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git python3
    # engine
    libsqlite3-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libarchive-dev
    libancient-dev libmp3lame-dev zlib1g-dev libopenmpt-dev libgme-dev libsidplayfp-dev
    libfluidsynth-dev timgm6mb-soundfont libadplug-dev libbinio-dev freedm libsndfile1-dev libsdl2-dev
    libmgba-dev libupse-dev libz80ex-dev
    # application and runner
    qt6-base-dev libgl-dev nlohmann-json3-dev libicu-dev libsodium-dev
    fonts-jetbrains-mono fonts-noto-cjk fonts-material-design-icons-iconfont qt6-translations-l10n
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libx11-dev ffmpeg zip unzip bzip2 locales
    trayer xdotool binutils-arm-none-eabi binutils-mips-linux-gnu binutils-m68k-linux-gnu
    # fuzz programs: clang with libFuzzer and its sanitizers, and a compiler cache for their build
    clang-14 libclang-rt-14-dev ccache
)
# npm fetches the skins' fonts; a node installed from elsewhere brings its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The skins' fonts: npm packages at pinned versions, each checked against its digest and unpacked into
# a cache folder that the build copies the faces and licences from. Nothing is installed.
fonts=${QZ_FONTS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quaverlark-fonts}
font_packages=(
    "sora 5.3.0 3bc31b2b3e2194d8a56c7188c7bf92fea053e684ad1d8ef2b518de2443138b36"
    "pixelify-sans 5.3.0 003876aaa787e925e6f17bd08901dc9d551bcc8ecbf4420c670497aa44378218"
    "silkscreen 5.3.0 c925ca04bd53cad84aca9f279f7e6aacb686322955a8a45f9c692338acc4e4bd"
    "vt323 5.3.0 aca9d83456bcebf445920008ac46e275206d48efd8360eb9cc4c6a04d45bcaf0"
)
mkdir -p "$fonts"
for entry in "${font_packages[@]}"; do
    read -r name version digest <<<"$entry"
    [ "$(cat "$fonts/$name/.version" 2>/dev/null)" = "$version" ] && continue
    work=$(mktemp -d)
    (cd "$work" && npm pack --silent "@fontsource/$name@$version" >/dev/null)
    echo "$digest  $work/fontsource-$name-$version.tgz" | sha256sum -c --quiet
    rm -rf "${fonts:?}/$name"
    mkdir -p "$fonts/$name"
    tar -xzf "$work/fontsource-$name-$version.tgz" -C "$fonts/$name" --strip-components=1 package/LICENSE package/files
    echo "$version" >"$fonts/$name/.version"
    rm -rf "$work"
done
