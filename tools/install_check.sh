#!/usr/bin/env bash
# The install and the package as a user gets them: builds the programs alone (the install
# preset), installs them into a scratch prefix and plots the sample log with the installed
# statplot, checks the installed manual pages with groff and the completions' places, makes the
# Debian package, lists it and runs lintian on it.
#   tools/install_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
# The programs alone must not need a test tool: the test packages' CMake modules are switched
# off, so a find of one of them in a build without tests fails the configure.
cmake --preset install -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_LibXml2=ON >/dev/null
if grep -qE '^(VTERM|FAKETIME|GTEST|benchmark)' build/install/CMakeCache.txt; then
  echo "install check: the build of the programs alone looked for a test tool:" >&2
  grep -E '^(VTERM|FAKETIME|GTEST|benchmark)' build/install/CMakeCache.txt >&2
  exit 1
fi
cmake --build --preset install >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install build/install --prefix "$prefix" >/dev/null

fail() { echo "install check: $*" >&2; exit 1; }

expected=(bin/statplot bin/portmon bin/hpglview bin/hpglsend
          share/man/man1/statplot.1.gz share/man/man1/portmon.1.gz share/man/man1/hpglview.1.gz
          share/man/man1/hpglsend.1.gz
          share/bash-completion/completions/portmon share/bash-completion/completions/hpglview
          share/bash-completion/completions/hpglsend
          share/doc/vandoplot/README.md share/doc/vandoplot/statistk.vdo
          share/doc/vandoplot/portmon_demo.sim share/doc/vandoplot/copyright
          share/doc/vandoplot/changelog.gz)
for file in "${expected[@]}"; do
  [[ -f $prefix/$file ]] || fail "cmake --install did not install $file"
done

# The installed programs work from there, the sample log plotted as a user would.
mkdir "$scratch/run"
cp "$prefix/share/doc/vandoplot/statistk.vdo" "$scratch/run/"
(cd "$scratch/run" && "$prefix/bin/statplot" sample.plt >statplot.out) ||
  fail "the installed statplot failed on the sample log (exit $?)"
head -c 4 "$scratch/run/sample.plt" | grep -q '^IN;' || fail "the installed statplot wrote no plot"
"$prefix/bin/hpglview" "$scratch/run/sample.plt" >/dev/null || fail "the installed hpglview failed"
[[ -s $scratch/run/sample-1.svg ]] || fail "the installed hpglview wrote no page"
"$prefix/bin/portmon" --version >/dev/null || fail "the installed portmon failed"
"$prefix/bin/hpglsend" --version >/dev/null || fail "the installed hpglsend failed"
tools/check_man_page.sh "$prefix"/share/man/man1/*.1.gz

# The package: what it holds, what it depends on, and lintian.
rm -f build/install/*.deb
cpack --preset install >/dev/null
package=$(echo build/install/*.deb)
[[ -f $package ]] || fail "cpack made no package"
echo "Package $package:"
dpkg-deb -c "$package"
contents=$(dpkg-deb -c "$package")
for file in "${expected[@]}"; do
  grep -q "\./usr/$file\$" <<<"$contents" || fail "the package lacks /usr/$file"
done
depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
grep -q libsdl2 <<<"$depends" || fail "the package does not depend on SDL2"
# lintian leaves a cache file in its temporary folder: give it the scratch folder.
TMPDIR="$scratch" lintian --fail-on error,warning "$package"
echo "install check: all right"
