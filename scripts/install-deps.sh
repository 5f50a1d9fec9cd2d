#!/bin/sh
# Installs the Debian packages this project needs, only those missing.
# The one list of our dependencies. Works as root or through sudo.
# With --fuzz, also what `make fuzz` needs (clang and its libFuzzer).
set -eu

PACKAGES="cmake ninja-build g++ make pkg-config pasmo
qt6-base-dev qt6-multimedia-dev librtmidi-dev libpng-dev
libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
librsvg2-bin desktop-file-utils dpkg-dev"
FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES="$PACKAGES $FUZZ_PACKAGES"
fi

missing=""
for package in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "Missing packages:$missing; run this as root or install sudo." >&2
  exit 1
fi
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
