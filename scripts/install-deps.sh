#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Quick when nothing is missing: only dpkg-query runs then.
set -euo pipefail

packages=(
  # toolchain and test tools
  cmake g++ make ninja-build pkg-config python3 clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # service libraries
  libsodium-dev libtomlplusplus-dev nlohmann-json3-dev libasio-dev libboost-dev
  liburiparser-dev libssl-dev openssl libprotobuf-dev protobuf-compiler libspdlog-dev libfmt-dev
  # user interface and the stand-in core
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev libqrencode-dev libzxcvbn-dev libyuv-dev
  libcurl4-openssl-dev libpng-dev libxcb-xkb-dev
  # test helpers
  binutils procps zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
