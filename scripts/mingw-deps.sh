#!/usr/bin/env bash
# Builds the libraries of the Windows build (minizip, libxml2, libxslt, libcurl with Schannel, libjpeg-turbo,
# libpng, giflib, libtiff, shapelib, GoogleTest) for 64-bit Windows with mingw-w64, from Debian's own source packages at pinned versions, into a prefix
# outside the source tree that later runs reuse. zlib comes built from Debian (libz-mingw-w64-dev).
#
#   scripts/mingw-deps.sh            builds when needed; prints the prefix on its last line
#   MINGW_DEPS_JOBS=N                parallel jobs of the builds (default: the machine's cores)
#
# The prefix is ${XDG_CACHE_HOME:-~/.cache}/talvera/mingw-HASH, HASH covering this script (the pins below and
# the build steps) and the compiler; a prefix is complete once it holds the file ".complet". Runs at the same
# time wait for each other.
set -euo pipefail

# The source packages built: pool folder, .dsc file and its SHA-256. The .dsc lists the SHA-256 of each of its
# tarballs, which are checked here and again by dpkg-source. A version leaves deb.debian.org once bookworm
# moves on; snapshot.debian.org keeps it, as it was at SNAPSHOT. Moving a pin makes a new prefix.
PINS=(
  "z/zlib zlib_1.2.13.dfsg-1.dsc 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8"
  "libx/libxml2 libxml2_2.9.14+dfsg-1.3~deb12u6.dsc d86ce3efb1b75d2781f72f5cdd187474c148a915d610295c85162681bb070a65"
  "libx/libxslt libxslt_1.1.35-1+deb12u4.dsc 9d8870c419f1c5577e6ab6daae0697ec08c5ba85c69df5dce01682e6d56ae4c4"
  "c/curl curl_7.88.1-10+deb12u15.dsc 2744f12e3aef161c0361743fa1b318296b122e566e47f381e4a63320fbcc23f4"
  "g/googletest googletest_1.12.1-0.2.dsc cc90251040c145be18d5090787d9ec79e48217c6cef3ae78eb20f0e31551404c"
  "libj/libjpeg-turbo libjpeg-turbo_2.1.5-2.dsc d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d"
  "libp/libpng1.6 libpng1.6_1.6.39-2+deb12u5.dsc 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188"
  "g/giflib giflib_5.2.1-2.5+deb12u1.dsc 5206a92fd4a057768f429033a3a80bc1e06453f6c60dfec243d8188fa6ade3f4"
  "t/tiff tiff_4.5.0-6+deb12u4.dsc b32082304d725936078d687303fcf771c9ecf738b505f9a66a29e8ba282c8615"
  "g/gdal gdal_3.6.2+dfsg-1.dsc 13dc9b253dfd6f37c5b9134ff2327a0d84179a344642d2365f76ce1cfe3a6ed4 ogr/ogrsf_frmts/shape"
)
SNAPSHOT=20261214T000000Z
MIRRORS=(
  http://deb.debian.org/debian/pool/main
  http://deb.debian.org/debian-security/pool/updates/main
  https://snapshot.debian.org/archive/debian/$SNAPSHOT/pool/main
  https://snapshot.debian.org/archive/debian-security/$SNAPSHOT/pool/updates/main
)

TARGET=x86_64-w64-mingw32
CC=$TARGET-gcc-posix
CXX=$TARGET-g++-posix
JOBS=${MINGW_DEPS_JOBS:-$(nproc 2>/dev/null || echo 2)}
HERE="$(cd "$(dirname "$0")" && pwd)"
TOOLCHAIN="$HERE/../cmake/mingw-w64.cmake"

hash=$( { cat "$0" "$TOOLCHAIN" "$HERE"/mingw/*; $CXX --version | head -1; } | sha256sum | cut -c1-12)
PREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/talvera/mingw-$hash"
mkdir -p "$(dirname "$PREFIX")"
exec 9>"$PREFIX.lock"
flock 9
if [ -f "$PREFIX/.complet" ]; then
  echo "$PREFIX"
  exit 0
fi

for tool in $CC $CXX cmake ninja curl sha256sum dpkg-source; do
  command -v "$tool" >/dev/null || { echo "mingw-deps: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f /usr/$TARGET/include/zlib.h ] || { echo "mingw-deps: libz-mingw-w64-dev is missing" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvera-mingw-deps.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
rm -rf "$PREFIX"
mkdir -p "$PREFIX"

# Each file comes from the first place that serves it, and counts only with its pinned SHA-256.
fetch() { # pool-folder file sha256
  local dir=$1 file=$2 want=$3 got m
  for m in "${MIRRORS[@]}"; do
    if curl -fsSL --retry 2 --connect-timeout 20 -o "$WORK/src/$file" "$m/$dir/$file" 2>/dev/null; then
      got=$(sha256sum "$WORK/src/$file" | cut -d' ' -f1)
      if [ "$got" = "$want" ]; then
        return 0
      fi
      echo "mingw-deps: $m/$dir/$file has SHA-256 $got, not the pinned $want" >&2
      exit 1
    fi
  done
  echo "mingw-deps: no mirror serves $dir/$file (${MIRRORS[*]})" >&2
  exit 1
}
mkdir -p "$WORK/src"
for pin in "${PINS[@]}"; do
  read -r dir dsc sum part <<<"$pin"
  fetch "$dir" "$dsc" "$sum"
  # The tarballs, with the SHA-256 the checked .dsc gives them.
  sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\)$/\1 \2/p' "$WORK/src/$dsc" >"$WORK/files"
  [ -s "$WORK/files" ] || { echo "mingw-deps: $dsc lists no files" >&2; exit 1; }
  while read -r fsum file; do fetch "$dir" "$file" "$fsum"; done <"$WORK/files"
  if [ -n "$part" ]; then
    # Only one folder of a large source is built: taken from its checked upstream tarball alone.
    orig=$(grep -m1 '\.orig\.tar\.' "$WORK/files" | cut -d' ' -f2)
    (cd "$WORK/src" && tar -xf "$orig" --wildcards "*/$part/*") ||
      { echo "mingw-deps: $orig did not unpack" >&2; exit 1; }
    continue
  fi
  (cd "$WORK/src" && dpkg-source -x "$dsc" >"$WORK/dpkg-source.log" 2>&1) ||
    { cat "$WORK/dpkg-source.log" >&2; echo "mingw-deps: $dsc did not unpack" >&2; exit 1; }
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

# The picture libraries. libjpeg-turbo without its SIMD code (nasm) and with the libjpeg 6b interface, as
# Debian's libjpeg62-turbo; libtiff with zlib only (the library decodes the other compressions itself).
build_pictures() {
  build libjpeg-turbo "$WORK/src/$(cd "$WORK/src" && ls -d libjpeg-turbo-*/)" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  build libpng "$WORK/src/$(cd "$WORK/src" && ls -d libpng1.6-*/)" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON
  build libtiff "$WORK/src/$(cd "$WORK/src" && ls -d tiff-*/)" \
    -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Djpeg=OFF -Dold-jpeg=OFF \
    -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Dzlib=ON
}

# giflib and shapelib come with makefiles only: their few C files make one archive each. Debian's shapelib
# source is not served here, so shapelib comes from the copy in GDAL's source package, with file hooks of
# our own (the copy reads through GDAL's).
build_c_archive() { # name source-folder header-files -- c-files
  local name=$1 src=$2 c
  shift 2
  echo "mingw-deps: building $name" >&2
  mkdir -p "$WORK/$name" "$PREFIX/include"
  while [ "$1" != -- ]; do cp "$src/$1" "$PREFIX/include/"; shift; done
  shift
  for c in "$@"; do
    $CC -O2 -c "$src/$c" -o "$WORK/$name/${c%.c}.o" 2>>"$WORK/$name.log" ||
      { tail -40 "$WORK/$name.log" >&2; echo "mingw-deps: $name failed" >&2; exit 1; }
  done
  $TARGET-ar rcs "$PREFIX/lib/lib$name.a" "$WORK/$name"/*.o
}
build_small() {
  build_c_archive gif "$WORK/src/$(cd "$WORK/src" && ls -d giflib-*/)" gif_lib.h -- \
    dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c
  local shp
  shp="$WORK/src/$(cd "$WORK/src" && ls -d gdal-*/)ogr/ogrsf_frmts/shape"
  cp "$HERE/mingw/shp_ganxos.c" "$shp/"
  build_c_archive shp "$shp" shapefil.h -- shpopen.c dbfopen.c shptree.c sbnsearch.c shp_ganxos.c
}

# The independent ones (libxslt waits for libxml2): they build at the same time, since each spends
# much of its time in steps that use one core.
mkdir -p "$PREFIX/lib"
pids=()
build_minizip & pids+=($!)
build_xml & pids+=($!)
build_curl & pids+=($!)
build googletest "$WORK/src/$(cd "$WORK/src" && ls -d googletest-*/)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON & pids+=($!)
build_pictures & pids+=($!)
build_small & pids+=($!)
failed=
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ -z "$failed" ] || { echo "mingw-deps: the libraries did not all build" >&2; exit 1; }

printf '%s\n' "${PINS[@]}" > "$PREFIX/versions.txt"
touch "$PREFIX/.complet"
echo "$PREFIX"
