#!/usr/bin/env bash
# Builds the libraries of the Windows build (minizip, libxml2, libxslt, libcurl with Schannel, GoogleTest)
# for 64-bit Windows with mingw-w64, from Debian's own source packages, into a prefix outside the source
# tree that later runs reuse. zlib comes built from Debian (libz-mingw-w64-dev).
#
#   scripts/mingw-deps.sh            builds when needed; prints the prefix on its last line
#   MINGW_DEPS_JOBS=N                parallel jobs of the builds (default: the machine's cores)
#
# The prefix is ${XDG_CACHE_HOME:-~/.cache}/talvera/mingw-HASH, HASH covering this script and the compiler;
# a prefix is complete once it holds the file ".complet". Runs at the same time wait for each other.
set -euo pipefail

# The sources built are Debian bookworm's current ones, security updates included (a pinned version would
# vanish from the archive with the next update); the prefix records them in versions.txt.
GTEST_SOURCE=/usr/src/googletest # Debian's googletest sources (libgtest-dev, googletest)

TARGET=x86_64-w64-mingw32
CC=$TARGET-gcc-posix
CXX=$TARGET-g++-posix
JOBS=${MINGW_DEPS_JOBS:-$(nproc 2>/dev/null || echo 2)}
HERE="$(cd "$(dirname "$0")" && pwd)"
TOOLCHAIN="$HERE/../cmake/mingw-w64.cmake"

hash=$( { cat "$0" "$TOOLCHAIN"; $CXX --version | head -1; } | sha256sum | cut -c1-12)
PREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/talvera/mingw-$hash"
mkdir -p "$(dirname "$PREFIX")"
exec 9>"$PREFIX.lock"
flock 9
if [ -f "$PREFIX/.complet" ]; then
  echo "$PREFIX"
  exit 0
fi

for tool in $CC $CXX cmake ninja apt-get dpkg-source; do
  command -v "$tool" >/dev/null || { echo "mingw-deps: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f /usr/$TARGET/include/zlib.h ] || { echo "mingw-deps: libz-mingw-w64-dev is missing" >&2; exit 1; }
[ -d "$GTEST_SOURCE" ] || { echo "mingw-deps: $GTEST_SOURCE is missing (googletest)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvera-mingw-deps.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
rm -rf "$PREFIX"
mkdir -p "$PREFIX"

# Source packages through an apt state of our own: the machine's sources and lists stay as they are.
mkdir -p "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial" "$WORK/src"
cat > "$WORK/apt/sources.list" <<EOF
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
APT=(-o "Dir::Etc::SourceList=$WORK/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o "Dir::State::Lists=$WORK/apt/lists" -o "Dir::Cache=$WORK/apt/cache" -o APT::Sandbox::User=root)
apt-get "${APT[@]}" -qq update
# The newest version each package has that the mirror can serve.
for pkg in zlib libxml2 libxslt curl; do
  ok=
  for ver in $(apt-cache "${APT[@]}" showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -urV); do
    if (cd "$WORK/src" && apt-get "${APT[@]}" -qq source "$pkg=$ver" >/dev/null 2>"$WORK/apt.log"); then
      ok=1
      break
    fi
  done
  [ -n "$ok" ] || { cat "$WORK/apt.log" >&2; echo "mingw-deps: no source of $pkg could be fetched" >&2; exit 1; }
done

CMAKE_COMMON=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF
              -DTALVERA_MINGW_PREFIX="$PREFIX" -Wno-dev)
build() { # name source-folder cmake-options...
  local name=$1 src=$2
  shift 2
  echo "mingw-deps: building $name" >&2
  cmake -S "$src" -B "$WORK/build-$name" "${CMAKE_COMMON[@]}" "$@" >"$WORK/$name.log" 2>&1 &&
    cmake --build "$WORK/build-$name" -j "$JOBS" >>"$WORK/$name.log" 2>&1 &&
    cmake --install "$WORK/build-$name" >>"$WORK/$name.log" 2>&1 ||
    { tail -40 "$WORK/$name.log" >&2; echo "mingw-deps: $name failed" >&2; exit 1; }
}

# minizip: zlib's contrib, with the Win32 file functions of its iowin32.
build_minizip() {
  local mz c
  mz="$WORK/src/$(cd "$WORK/src" && ls -d zlib-*/)contrib/minizip"
  mkdir -p "$PREFIX/include/minizip" "$WORK/minizip"
  for c in ioapi unzip zip mztools iowin32; do
    $CC -O2 -c "$mz/$c.c" -o "$WORK/minizip/$c.o"
  done
  $TARGET-ar rcs "$PREFIX/lib/libminizip.a" "$WORK"/minizip/*.o
  cp "$mz"/{ioapi,unzip,zip,mztools,iowin32,crypt}.h "$PREFIX/include/minizip/"
}

build_xml() {
  build libxml2 "$WORK/src/$(cd "$WORK/src" && ls -d libxml2-*/)" \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_ICONV=OFF \
    -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_HTTP=OFF \
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
  build libxslt "$WORK/src/$(cd "$WORK/src" && ls -d libxslt-*/)" \
    -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_PROGRAMS=OFF -DLIBXSLT_WITH_TESTS=OFF -DLIBXSLT_WITH_CRYPTO=OFF \
    -DLIBXSLT_WITH_MODULES=OFF
}

# curl with Schannel, from its own makefile for mingw: its configure step alone costs more than the build.
build_curl() {
  local src
  src="$WORK/src/$(cd "$WORK/src" && ls -d curl-*/)"
  echo "mingw-deps: building curl" >&2
  mkdir -p "$src/lib/$TARGET" "$PREFIX/include/curl"
  (cd "$src/lib" && CROSSPREFIX=$TARGET- CC=gcc-posix AR=ar CFG=-schannel-zlib-sspi-ipv6 ZLIB_PATH=/usr/$TARGET \
     CFLAGS=-O2 CPPFLAGS="-DCURL_STATICLIB -DCURL_DISABLE_LDAP" make -f Makefile.mk -j "$JOBS" libcurl.a \
     >"$WORK/curl.log" 2>&1) || { tail -40 "$WORK/curl.log" >&2; echo "mingw-deps: curl failed" >&2; exit 1; }
  cp "$src/lib/libcurl.a" "$PREFIX/lib/"
  cp "$src"/include/curl/*.h "$PREFIX/include/curl/"
}

# The four are independent (libxslt waits for libxml2): they build at the same time, since each spends
# much of its time in steps that use one core.
mkdir -p "$PREFIX/lib"
pids=()
build_minizip & pids+=($!)
build_xml & pids+=($!)
build_curl & pids+=($!)
build googletest "$GTEST_SOURCE" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON & pids+=($!)
failed=
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ -z "$failed" ] || { echo "mingw-deps: the libraries did not all build" >&2; exit 1; }

(cd "$WORK/src" && ls -1 ./*.dsc | sed 's|^\./||; s|\.dsc$||') > "$PREFIX/versions.txt"
echo "googletest: $(dpkg-query -W -f '${Version}' googletest 2>/dev/null)" >> "$PREFIX/versions.txt"
touch "$PREFIX/.complet"
echo "$PREFIX"
