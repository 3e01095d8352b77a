#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian 12: makes the package from a
# build folder, makes a minimal bookworm chroot with debootstrap, installs
# the package there with apt, plays the demo's automated chapter headless
# from the installed files, removes the package and checks that none of its
# files is left.
#
#   sudo scripts/check-deb-bookworm.sh [BUILD_DIR] [CHROOT_DIR]
#
# BUILD_DIR defaults to build/ (configured and built), CHROOT_DIR to
# /var/tmp/orvik-bookworm (made fresh each time and removed at the end;
# KEEP_CHROOT=1 keeps it for a look around). Needs root, debootstrap
# (installed with apt when missing) and a Debian mirror (MIRROR, default
# http://deb.debian.org/debian). Slow (a few minutes): not part of test.sh.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
root="${2:-/var/tmp/orvik-bookworm}"
mirror="${MIRROR:-http://deb.debian.org/debian}"

say() { printf 'check-deb: %s\n' "$*"; }
fail() { printf 'check-deb: FAILED: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot need it)"
if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null
fi

# The chroot borrows the host's /proc, /sys and /dev. They are let go
# before anything is deleted, and deleting never crosses into another file
# system, so the host's own can never be touched.
unmount_all() {
  for fs in dev sys proc; do
    if mountpoint -q "$root/$fs" 2>/dev/null; then umount -l "$root/$fs" || true; fi
  done
}
remove_root() {
  unmount_all
  for fs in dev sys proc; do
    if mountpoint -q "$root/$fs" 2>/dev/null; then fail "$root/$fs is still mounted; not deleting $root"; fi
  done
  rm -rf --one-file-system "$root"
}
cleanup() {
  if [ "${KEEP_CHROOT:-0}" = 1 ]; then unmount_all; else remove_root; fi
}
trap cleanup EXIT

say "making the package in $build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb="$(ls -t "$build"/package/orvik_*.deb | head -n 1)"
[ -f "$deb" ] || fail "no package was made"
say "package: $(basename "$deb")"
say "depends: $(dpkg-deb -f "$deb" Depends)"

say "making a fresh bookworm in $root (from $mirror)"
remove_root
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null ||
  fail "debootstrap could not make the chroot (is the mirror reachable?)"
for fs in proc sys dev; do mount --bind "/$fs" "$root/$fs"; done

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

cp "$deb" "$root/tmp/"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
in_root apt-get update -q >/dev/null
say "apt install ./$(basename "$deb")"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log"; fail "apt could not install the package"; }
in_root dpkg -L orvik | sort >"$root/tmp/orvik-files.txt"
say "installed $(wc -l <"$root/tmp/orvik-files.txt") paths"

say "playing the demo headless from the installed files"
mkdir -p "$root/tmp/shots" "$root/tmp/runtime"
chmod 700 "$root/tmp/runtime"
if ! in_root env XDG_RUNTIME_DIR=/tmp/runtime sh -c \
  'cd /tmp/shots && orvik --game /usr/share/orvik/demo --headless --autoplay /usr/share/orvik/demo-autoplay.txt' \
  >"$root/tmp/play.log" 2>&1; then
  cat "$root/tmp/play.log"
  fail "the demo's automated play did not pass"
fi
tail -n 1 "$root/tmp/play.log"
say "snapshots: $(cd "$root/tmp/shots" && ls | tr '\n' ' ')"
in_root sh -c 'orvik --version && orvik-tool --version' | sed 's/^/check-deb: /'
in_root man -w orvik >/dev/null 2>&1 && say "man orvik: found" || say "man orvik: no man-db in the minimal system"

say "apt remove orvik"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q orvik >"$root/tmp/remove.log" 2>&1 ||
  { cat "$root/tmp/remove.log"; fail "apt could not remove the package"; }
left=()
while read -r path; do
  [ -z "$path" ] && continue
  # Folders other packages share (/usr, /usr/share/icons/...) may stay; a
  # file, a link or a folder of the package's own may not.
  if [ -L "$root$path" ] || [ -f "$root$path" ]; then
    left+=("$path")
  elif [ -d "$root$path" ] && [[ "$path" == *orvik* ]]; then
    left+=("$path/")
  fi
done <"$root/tmp/orvik-files.txt"
if [ ${#left[@]} -gt 0 ]; then
  printf '  %s\n' "${left[@]}" >&2
  fail "apt remove left ${#left[@]} path(s) behind"
fi
[ -e "$root/usr/share/orvik" ] && fail "/usr/share/orvik is still there"
say "nothing of the package is left"
say "passed"
