#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing,
# and the npm packages of the node-simconnect peer tests (tests/peer).
# Usage: scripts/setup.sh [--windows] [--fuzz]
#   --windows  also the MinGW-w64 cross compilers, Wine, a virtual display and
#              NSIS (the setup) for the Windows build, and pugixml's Debian
#              source package (unpacked in build/third_party/pugixml) to build
#              it for Windows.
#   --fuzz     also clang and its libFuzzer runtime (scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
windows=0
fuzz=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    --fuzz) fuzz=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

# fluid: libfltk1.3-dev only recommends it, but the CMake package that
# libfltk1.3-dev installs names /usr/bin/fluid and fails without it.
# nodejs, npm: the node-simconnect peer tests (tests/peer).
packages=(build-essential g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libasio-dev libpugixml-dev procps
          libcpp-httplib-dev nlohmann-json3-dev chromium
          libfltk1.3-dev fluid libx11-dev xvfb xdotool dpkg-dev lintian clang-format clang-tidy python3
          nodejs npm)
if [ "$windows" -eq 1 ]; then
  # googletest: its sources in /usr/src/googletest are built with the cross compiler.
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
             mingw-w64-x86-64-dev googletest wine wine64 xvfb xauth unzip nsis)
fi
if [ "$fuzz" -eq 1 ]; then
  packages+=(clang libclang-rt-dev llvm)
fi
missing=()
for p in "${packages[@]}"; do
  # A Node.js from elsewhere (NodeSource) brings its own npm and conflicts
  # with Debian's npm package: a working npm command counts.
  [ "$p" = npm ] && command -v npm >/dev/null 2>&1 && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The node-simconnect peer's packages, pinned by tests/peer/package-lock.json,
# in build/third_party/node-peer (the peer tests look there); installed again
# only when the lock file changes. Without the npm registry this fails, and
# the peer tests skip.
peer="$root/build/third_party/node-peer"
if command -v npm >/dev/null 2>&1 && ! cmp -s "$root/tests/peer/package-lock.json" "$peer/installed-lock.json"; then
  rm -rf "$peer"
  mkdir -p "$peer"
  cp "$root/tests/peer/package.json" "$root/tests/peer/package-lock.json" "$peer/"
  if (cd "$peer" && npm ci --ignore-scripts --no-audit --no-fund --prefer-offline --fetch-retries=1 \
        --fetch-timeout=30000 >npm-ci.log 2>&1); then
    cp "$peer/package-lock.json" "$peer/installed-lock.json"
  else
    rm -rf "$peer/node_modules"
    echo "npm ci of tests/peer failed (see $peer/npm-ci.log): the node-simconnect peer tests will skip" >&2
  fi
fi

if [ "$windows" -eq 1 ] && [ ! -f "$root/build/third_party/pugixml/src/pugixml.cpp" ]; then
  # The source package of the pugixml that Linux links, through apt with
  # source lists of its own: the machine's own entries, each as deb-src, so
  # the sources come from the archives the binaries came from, and the
  # machine's apt configuration stays as it is.
  work="$root/build/third_party/apt-source"
  rm -rf "$work"
  mkdir -p "$work/lists/partial" "$work/parts"
  : >"$work/sources.list"
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$work/sources.list"
  done
  for parts in /etc/apt/sources.list.d/*.sources; do
    # deb822 stanzas: a "Types" line naming deb asks for the sources instead.
    [ -f "$parts" ] && sed 's/^Types:.*\<deb\>.*$/Types: deb-src/' "$parts" >"$work/parts/$(basename "$parts")"
  done
  apt_options=(-q -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
               -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root)
  # An archive without sources fails its part of the update; the source
  # package itself is checked for below.
  apt-get "${apt_options[@]}" update >/dev/null || echo "apt-get update reported errors; trying the source package anyway" >&2
  (cd "$work" && apt-get "${apt_options[@]}" source pugixml >/dev/null)
  unpacked=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'pugixml-*' | head -n 1)
  [ -f "$unpacked/src/pugixml.cpp" ] || { echo "pugixml source package not unpacked" >&2; exit 1; }
  rm -rf "$root/build/third_party/pugixml"
  mv "$unpacked" "$root/build/third_party/pugixml"
  rm -rf "$work"
fi
