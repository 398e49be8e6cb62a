#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
#   tools/deps.sh build   what building the programs alone needs (cmake -DBUILD_TESTING=OFF,
#                         the install preset)
#   tools/deps.sh test    that, plus what the tests, benchmarks, fuzzers, static checks and
#                         the package checks use (every other preset, tools/test.sh, .ci/run)
set -euo pipefail

build_packages=(cmake ninja-build g++ libsdl2-dev pkg-config libcairo2-dev zlib1g-dev)
test_packages=(libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev
               faketime tmux xvfb xauth x11-apps x11-utils xdotool imagemagick hp2xx gnuplot-nox poppler-utils librsvg2-bin
               clang libclang-rt-14-dev clang-tidy cppcheck libxml2-dev
               groff-base lintian dpkg-dev file bash-completion valgrind)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == test ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
