#!/usr/bin/env bash
# Builds the libraries of the Windows build (minizip, libxml2, libxslt, libcurl with Schannel, GoogleTest)
# for 64-bit Windows with mingw-w64, from Debian's own source packages, into a prefix outside the source
# tree that later runs reuse. zlib comes built from Debian (libz-mingw-w64-dev).
#
#   scripts/mingw-deps.sh            builds when needed; prints the prefix on its last line
#   MINGW_DEPS_JOBS=N                parallel jobs of the builds (default 4)
#
# The prefix is ${XDG_CACHE_HOME:-~/.cache}/talvera/mingw-HASH, HASH covering this script (and so the
# versions below) and the compiler; a prefix is complete once it holds the file ".complet".
set -euo pipefail

# The source versions built: Debian bookworm's, security updates included.
ZLIB_VERSION=1:1.2.13.dfsg-1
LIBXML2_VERSION=2.9.14+dfsg-1.3~deb12u6
LIBXSLT_VERSION=1.1.35-1+deb12u4
CURL_VERSION=7.88.1-10+deb12u15
GTEST_SOURCE=/usr/src/googletest # Debian's googletest sources (libgtest-dev, googletest)

TARGET=x86_64-w64-mingw32
CC=$TARGET-gcc-posix
CXX=$TARGET-g++-posix
JOBS=${MINGW_DEPS_JOBS:-4}
HERE="$(cd "$(dirname "$0")" && pwd)"
TOOLCHAIN="$HERE/../cmake/mingw-w64.cmake"

hash=$( { cat "$0" "$TOOLCHAIN"; $CXX --version | head -1; } | sha256sum | cut -c1-12)
PREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/talvera/mingw-$hash"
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
(cd "$WORK/src" && apt-get "${APT[@]}" -qq source "zlib=$ZLIB_VERSION" "libxml2=$LIBXML2_VERSION" \
   "libxslt=$LIBXSLT_VERSION" "curl=$CURL_VERSION" >/dev/null)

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
MZ="$WORK/src/$(cd "$WORK/src" && ls -d zlib-*/)contrib/minizip"
mkdir -p "$PREFIX/include/minizip" "$PREFIX/lib" "$WORK/minizip"
for c in ioapi unzip zip mztools iowin32; do
  $CC -O2 -c "$MZ/$c.c" -o "$WORK/minizip/$c.o"
done
$TARGET-ar rcs "$PREFIX/lib/libminizip.a" "$WORK"/minizip/*.o
cp "$MZ"/{ioapi,unzip,zip,mztools,iowin32,crypt}.h "$PREFIX/include/minizip/"

build libxml2 "$WORK/src/$(cd "$WORK/src" && ls -d libxml2-*/)" \
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_ICONV=OFF \
  -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_HTTP=OFF \
  -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
build libxslt "$WORK/src/$(cd "$WORK/src" && ls -d libxslt-*/)" \
  -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_PROGRAMS=OFF -DLIBXSLT_WITH_TESTS=OFF -DLIBXSLT_WITH_CRYPTO=OFF \
  -DLIBXSLT_WITH_MODULES=OFF
build curl "$WORK/src/$(cd "$WORK/src" && ls -d curl-*/)" \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON \
  -DENABLE_MANUAL=OFF -DCURL_ZLIB=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
build googletest "$GTEST_SOURCE" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

echo "zlib $ZLIB_VERSION, libxml2 $LIBXML2_VERSION, libxslt $LIBXSLT_VERSION, curl $CURL_VERSION, googletest" \
  > "$PREFIX/versions.txt"
touch "$PREFIX/.complet"
echo "$PREFIX"
