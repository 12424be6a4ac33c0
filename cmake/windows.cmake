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
# is the lean one: the shell's and the controls' headers, each file includes for itself.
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
set(TALVERA_ODBC_LIBRARIES odbc32 odbccp32)

# Test sources that are Linux-only, each with its reason; every other test file and fuzz replay builds and runs
# on Windows too. Boxes and dialogs shown through the script user driver (tvtest::User, compat::ui) run on both:
# on Windows the test support answers the real ones (tests/support/win32/user.cpp).
set(TALVERA_LINUX_ONLY_TEST_FILES
  # The Linux platform layer itself (its console driver, registry text files, drives and prefix, windows
  # painted in memory, shell link files, processes); its user driver's own tests hold on both systems.
  tests/compat/clipboard_test.cpp tests/compat/commdlg_test.cpp tests/compat/console_test.cpp
  tests/compat/files_test.cpp tests/compat/folders_test.cpp tests/compat/gdi_test.cpp tests/compat/icons_test.cpp
  tests/compat/identity_test.cpp tests/compat/lfile_test.cpp tests/compat/memory_test.cpp tests/compat/nls_test.cpp
  tests/compat/paths_test.cpp tests/compat/process_test.cpp tests/compat/registry_test.cpp
  tests/compat/shelllink_test.cpp tests/compat/system_test.cpp tests/compat/window_test.cpp
  # What a window painted, read through the Linux layer's memory bitmaps (compat::gdi).
  tests/general/lecqxpar_test.cpp tests/general/winsis_test.cpp
  # Compared with a library built here for Linux only: PROJ, GEOS, GeographicLib, Eigen, shapelib, SQLite, iconv.
  tests/refsys/cataleg_res_test.cpp tests/refsys/crea_res_test.cpp tests/refsys/crea_sr_test.cpp
  tests/refsys/desc_sr_test.cpp tests/refsys/f_snyder_test.cpp tests/refsys/pas_datum_test.cpp
  tests/refsys/prj_comu_test.cpp tests/refsys/projeccions_casos_test.cpp tests/refsys/projeccions_proj_test.cpp
  tests/refsys/transf_cataleg_test.cpp tests/refsys/transf_sr_test.cpp tests/refsys/transf_utm_test.cpp
  tests/geometry/algebra_test.cpp tests/geometry/ellipsoi_test.cpp tests/geometry/geometri_test.cpp
  tests/geometry/matriu_test.cpp tests/dbf/format_test.cpp tests/dbf/seleccio_sql_test.cpp tests/general/carac_test.cpp
  tests/dbf/acces_camps_test.cpp tests/dbf/ordena_test.cpp
  # Compared with GDAL's gdalinfo, a Linux program.
  tests/metadata/fitxgeoref_gdal_test.cpp
  # A private odbcinst.ini that only unixODBC reads, and drivers that Wine lacks.
  tests/odbc/odbc_c_test.cpp
  # Compared with a Linux program run through a shell (dbfread on python3, xmllint, xsltproc), or served by
  # Python programs (the transfer servers): a Windows program cannot start them under Wine.
  tests/dbf/columnes_cella_test.cpp tests/dbf/columnes_valors_test.cpp tests/dbf/memoria_taula_test.cpp
  tests/metadata/idiomes_res_test.cpp tests/metadata/fmetadata_geografic_test.cpp
  tests/dbf/edicio_camps_estructura_test.cpp tests/dbf/edicio_registres_afegeix_test.cpp
  tests/dbf/edicio_registres_idgrafic_test.cpp tests/dbf/edicio_registres_test.cpp tests/dbf/edicio_camps_tipus_test.cpp
  tests/general/docxml_test.cpp tests/general/internet_test.cpp tests/general/descpar_test.cpp
  # A failed write made by a file-size limit (setrlimit) in a forked child, or a run of the installer read by
  # its wait status (posix_spawn); to port to CreateProcess and a full disk of their own.
  tests/qxz/extreu_test.cpp tests/inst_qxr/rutes_test.cpp tests/general/fitxmem_test.cpp tests/general/ini_test.cpp
  # POSIX owners, modes, links and file times (lstat, chmod, symlink, utimensat, O_ flags) are what they check.
  tests/general/datahora_test.cpp tests/general/datfitx_test.cpp tests/general/directori_test.cpp
  tests/general/htm2rich_test.cpp
  # Fail under Wine, not yet settled: the programs the launching tests start are shell scripts the test writes;
  # the copies, the file state of a missing file, the temporary folder, the current folder's form and short
  # names (Wine makes its own) rest on the Linux layer's behaviour.
  tests/general/executa_test.cpp tests/general/copiafit_test.cpp tests/general/canvifit_test.cpp
  tests/general/temporal_test.cpp tests/general/camins_test.cpp tests/general/nomfitx_test.cpp
  # Fuzz replays that make their scratch folder with mkdtemp or read from memory streams (fmemopen), or that
  # silence their boxes through the Linux layer's driver (a real box would wait there).
  fuzz/fuzz_bmp.cpp fuzz/fuzz_cataleg_sr.cpp fuzz/fuzz_dbf.cpp fuzz/fuzz_dbf_columnes.cpp fuzz/fuzz_docxml.cpp
  fuzz/fuzz_edicio_camps.cpp fuzz/fuzz_edicio_registres.cpp fuzz/fuzz_htm2rich.cpp fuzz/fuzz_inflate.cpp
  fuzz/fuzz_ini.cpp fuzz/fuzz_portada.cpp fuzz/fuzz_projeccions.cpp fuzz/fuzz_registry.cpp fuzz/fuzz_rel_taula.cpp
  fuzz/fuzz_shelllink.cpp fuzz/fuzz_sr_rel.cpp fuzz/fuzz_srh_recents.cpp fuzz/fuzz_stb.cpp
  fuzz/fuzz_textos_codificats.cpp fuzz/fuzz_vector_index.cpp fuzz/fuzz_zip_directori.cpp
  fuzz/fuzz_talvera_par.cpp fuzz/fuzz_seleccio_perfil.cpp fuzz/fuzz_htmltext.cpp fuzz/fuzz_url_data.cpp
  fuzz/fuzz_llista_fitxers.cpp fuzz/fuzz_cpg.cpp fuzz/fuzz_url_perfil.cpp fuzz/fuzz_metadades_rel.cpp fuzz/fuzz_multiseries.cpp
  # A REL written under a file-size limit (setrlimit) and read back by Python's configparser; a REL's file
  # time set through utime.
  tests/metadata/llegeixmd_test.cpp tests/metadata/metadades_rel_test.cpp)
foreach(f ${TALVERA_LINUX_ONLY_TEST_FILES})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${f})
    message(FATAL_ERROR "cmake/windows.cmake lists ${f}, which does not exist")
  endif()
endforeach()
set(TALVERA_LINUX_ONLY_TEST_COUNT 0)
function(talvera_windows_tests sources_var)
  set(kept)
  set(left_out 0)
  foreach(src ${${sources_var}})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${src})
    if(relative IN_LIST TALVERA_LINUX_ONLY_TEST_FILES)
      math(EXPR left_out "${left_out} + 1")
    else()
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(${sources_var} ${kept} PARENT_SCOPE)
  math(EXPR total "${TALVERA_LINUX_ONLY_TEST_COUNT} + ${left_out}")
  set(TALVERA_LINUX_ONLY_TEST_COUNT ${total} PARENT_SCOPE)
endfunction()
