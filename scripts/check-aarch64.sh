#!/usr/bin/env bash
# Builds every engine source for aarch64 with Debian's cross compiler, to
# show that the engine has no x86-only code outside its guarded vector paths.
# Installs the cross compiler through scripts/setup.sh --cross when missing.
#
# Third-party headers are this machine's; SDL's one architecture-specific
# configuration header is taken from the x86-64 installation (its contents
# describe Linux, not the processor). Nothing is linked: Debian's aarch64
# libraries are not installed for a compile check.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --cross
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
mkdir -p "$shim/SDL2"
echo '#include "/usr/include/x86_64-linux-gnu/SDL2/_real_SDL_config.h"' > "$shim/SDL2/_real_SDL_config.h"
# That header promises x86 vector headers; SDL leaves them out when asked.
python3 scripts/cross_compile.py . "$BUILD_DIR" aarch64-linux-gnu-g++ -idirafter "$shim" -DSDL_DISABLE_IMMINTRIN_H
