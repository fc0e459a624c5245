#!/usr/bin/env bash
# CI for the packages: builds the Debian package and the portable archive from the release
# preset, installs the package as a player would, plays every golden replay with the installed
# program, validates its desktop entry, its AppStream metadata and the package itself, then purges
# it and checks that nothing of it is left. Needs root and the packages of scripts/deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
name=vormix-man
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }

step "building the release preset and its packages"
# The README's commands, as written there.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
rm -f build/release/${name}_*.deb build/release/${name}-*.tar.gz
cmake --preset release && cmake --build --preset release
cd build/release && cpack -G DEB && cpack -G TGZ
cd ../..
deb=$(echo build/release/${name}_*.deb)
tgz=$(echo build/release/${name}-*.tar.gz)
version=$(dpkg-deb -f "$deb" Version)
ls -l "$deb" "$tgz"

# The packaged programs hold no path of the source or build tree.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked/deb"
mkdir "$unpacked/tgz" && tar -xzf "$tgz" -C "$unpacked/tgz"
for binary in "$unpacked"/deb/usr/games/vormix "$unpacked"/tgz/*/vormix; do
  if grep -a -q -e "$PWD/" "$binary"; then
    echo "$binary holds a path of the source tree ($PWD)"
    exit 1
  fi
done

step "installing into a home directory, as the README does"
(
  HOME=$(mktemp -d)
  cmake --install build/release --prefix ~/.local
  for file in bin/vormix share/applications/vormix.desktop share/icons/hicolor/256x256/apps/vormix.png \
              share/man/man6/vormix.6.gz; do
    [ -e "$HOME/.local/$file" ] || { echo "cmake --install put no $file in place"; exit 1; }
  done
  "$HOME/.local/bin/vormix" --version
  rm -rf "$HOME"
)

step "lintian"
lintian -I --fail-on error,warning,info "$deb"

step "installing $deb"
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
  apt-get -o DPkg::Lock::Timeout=900 purge -y -qq "$name" >/dev/null
fi
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "./$deb" >/dev/null
listing=$(dpkg -L "$name")
program=/usr/games/vormix
grep -qx "$program" <<<"$listing"

step "the installed program"
[ "$("$program" --version | head -n1)" = "vormix $version" ] || {
  echo "installed $program --version says \"$("$program" --version | head -n1)\", the package $version"
  exit 1
}
for replay in tests/replays/*.vrp; do
  "$program" --headless --play "$replay" >/dev/null
  echo "played $replay"
done
[ "$(gzip -dc /usr/share/man/man6/vormix.6.gz | grep -c -F -e '\-\-play')" -gt 0 ]
desktop-file-validate /usr/share/applications/vormix.desktop
appstreamcli validate --no-net $(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$listing")

step "purging $name"
apt-get -o DPkg::Lock::Timeout=900 purge -y -qq "$name" >/dev/null
left=0
while IFS= read -r path; do
  [ "$path" = "/." ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A directory stays when another package has files in it.
  [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  echo "left behind: $path"
  left=1
done <<<"$listing"
[ $left -eq 0 ]
step "packages: done"
