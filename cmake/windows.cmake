# The Windows build (preset "windows", mingw-w64): the libraries that scripts/mingw-deps.sh built into its
# prefix, under the target names the Linux build gets from pkg-config, and the Windows program settings.
# Included from the top CMakeLists.txt when WIN32.

if(NOT TALVERA_MINGW_PREFIX OR NOT EXISTS ${TALVERA_MINGW_PREFIX}/.complet)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/mingw-deps.sh
    OUTPUT_VARIABLE deps_out RESULT_VARIABLE deps_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT deps_rc EQUAL 0)
    message(FATAL_ERROR "scripts/mingw-deps.sh failed")
  endif()
  string(REGEX REPLACE ".*\n" "" deps_out "${deps_out}")
  set(TALVERA_MINGW_PREFIX ${deps_out} CACHE PATH "Prefix of the Windows libraries (scripts/mingw-deps.sh)" FORCE)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TALVERA_MINGW_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${TALVERA_MINGW_PREFIX})

# Library code sees the Windows API of mingw's headers; min and max stay the standard library's. <windows.h>
# is the lean one: the shell's and the controls' headers, each file includes for itself (a third of what a
# unit of test code cost was parsing them).
# Offsets of files (off_t, fseeko) are 64 bits, as on Linux.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _USE_MATH_DEFINES _FILE_OFFSET_BITS=64 _WIN32_WINNT=0x0601
  WINVER=0x0601 LIBXML_STATIC LIBXSLT_STATIC LIBEXSLT_STATIC CURL_STATICLIB)

# Programs built here run under Wine when the build needs them (the package tools) and in CTest.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --prefix ${CMAKE_BINARY_DIR}/wine)

function(talvera_static_library target header library)
  find_path(${target}_INCLUDE ${header} PATHS ${TALVERA_MINGW_PREFIX}/include NO_DEFAULT_PATH REQUIRED)
  find_library(${target}_LIBRARY ${library} PATHS ${TALVERA_MINGW_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${${target}_INCLUDE}"
    INTERFACE_LINK_LIBRARIES "${${target}_LIBRARY};${ARGN}")
endfunction()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
talvera_static_library(talvera_minizip minizip/unzip.h minizip ZLIB::ZLIB)
set(MINIZIP_LINK_LIBRARIES talvera_minizip)
find_path(LIBXML2_INC libxml/parser.h PATHS ${TALVERA_MINGW_PREFIX}/include/libxml2 NO_DEFAULT_PATH REQUIRED)
talvera_static_library(PkgConfig::LIBXML2 libxml2/libxml/parser.h xml2 ws2_32 bcrypt)
set_property(TARGET PkgConfig::LIBXML2 PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${LIBXML2_INC})
talvera_static_library(PkgConfig::LIBXSLT libxslt/xslt.h xslt PkgConfig::LIBXML2)
# zlib by name: the zlib target already stands earlier on the line, and the linker needs it after curl.
talvera_static_library(PkgConfig::LIBCURL curl/curl.h curl -lz ws2_32 crypt32 bcrypt secur32 wldap32
  advapi32 iphlpapi normaliz)
# The Windows libraries the platform layer's callers reach.
set(TALVERA_WINDOWS_LIBRARIES comctl32 comdlg32 shell32 ole32 oleaut32 uuid gdi32 user32 advapi32 wininet
  version winmm shlwapi mpr)
# The system's ODBC driver manager and its installer functions.
set(TALVERA_ODBC_LIBRARIES odbc32 odbccp32)

# Test sources that are Linux-only, and why:
# - they exercise the platform layer itself (its console driver, its registry text files, its drives and
#   prefix, its windows painted in memory, its shell link files): tests/compat/ as a whole but for the user
#   driver's own tests (boxes, dialogs and script lines), which hold on both systems, and the fuzz replays
#   of its readers;
# - they read what a window painted (compat::gdi);
# - they call POSIX (headers, wait statuses, memory streams, mkdtemp) or compare with a library that is
#   Linux-only here (PROJ, GEOS, GeographicLib, Eigen, shapelib, SQLite, iconv).
# Boxes and dialogs shown through the script user driver (tvtest::User, compat::ui) run on both: on Windows
# the test support answers the real ones (tests/support/win32/user.cpp), the system's common dialogs too.
set(TALVERA_LINUX_ONLY_TEST_PATTERN
  "compat::gdi|compat/gdi\\.h|<(sys/|unistd|spawn|dlfcn|fcntl|dirent|pty|termios|signal|poll)|<(proj|geos|shapefil|sqlite3|iconv|GeographicLib|Eigen)|peer_geos\\.h|sistema_prova\\.h|WIFEXITED|WEXITSTATUS|fmemopen|open_memstream|mkdtemp|compat::ShellLinkData")
# Test sources that use the test user but show a difference between the two systems that is still open,
# and why (each is a platform behaviour the library relies on, to settle in the platform layer):
# - tests/odbc/odbc_c_test.cpp: the drivers it connects through are registered in a private odbcinst.ini,
#   which only unixODBC reads; Wine has no ODBC driver to register.
set(TALVERA_LINUX_ONLY_TEST_FILES tests/odbc/odbc_c_test.cpp)
function(talvera_windows_tests sources_var)
  set(kept)
  foreach(src ${${sources_var}})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${src})
    if(relative IN_LIST TALVERA_LINUX_ONLY_TEST_FILES)
      continue()
    endif()
    if(src MATCHES "/tests/compat/" AND NOT src MATCHES "/tests/compat/(ui|dialog)_test\\.cpp$")
      continue()
    endif()
    file(READ ${src} text)
    # with the test folder's own headers that it includes
    get_filename_component(folder ${src} DIRECTORY)
    string(REGEX MATCHALL "#include \"[A-Za-z0-9_]+\\.h\"" local_headers "${text}")
    foreach(h ${local_headers})
      string(REGEX REPLACE "#include \"(.*)\"" "\\1" h "${h}")
      if(EXISTS ${folder}/${h})
        file(READ ${folder}/${h} header_text)
        string(APPEND text "${header_text}")
      endif()
    endforeach()
    if(text MATCHES "${TALVERA_LINUX_ONLY_TEST_PATTERN}")
      continue()
    endif()
    # A fuzz replay has no test user: the ones that silence their boxes through the layer's driver would
    # wait on a real box there.
    if(src MATCHES "/fuzz/" AND text MATCHES "compat::ui")
      continue()
    endif()
    list(APPEND kept ${src})
  endforeach()
  set(${sources_var} ${kept} PARENT_SCOPE)
endfunction()
