#!/bin/sh
# Installs the build into a temporary prefix, then builds a program outside the tree against it,
# once through find_package(Vantrel) and once through pkg-config, with clang (C++14 by default,
# so the C++17 requirement must come with the package), and runs both headless.
set -eu
build=$1
consumer=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
test -f "$work/prefix/include/vantrel/vantrel.h"
test -x "$work/prefix/bin/kerfin"
test -x "$work/prefix/bin/vantrel-pack"
if grep -rn '#include "\(core\|files\|window\|gfx2d\|gfx3d\|net\|transforms\|platform\|app\|input\|sound\)/' \
    "$work/prefix/include/vantrel"; then
  echo "installed headers still name each other from the source root" >&2
  exit 1
fi

CXX=clang++ cmake -S "$consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log"

PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib/x86_64-linux-gnu/pkgconfig"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
clang++ "$consumer/consumer.cpp" -o "$work/pkg-consumer" $(pkg-config --cflags --libs vantrel)

cd "$work"
for program in "$work/cmake-build/consumer" "$work/pkg-consumer"; do
  output=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$program")
  expected=$(printf 'frames 3\nexit')
  if [ "$output" != "$expected" ]; then
    echo "$program printed: $output" >&2
    exit 1
  fi
done
echo "consumer built through CMake and pkg-config, 3 frames each"
