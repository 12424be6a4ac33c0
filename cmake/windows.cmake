# The Windows build (preset "windows", mingw-w64): the libraries that scripts/mingw-deps.sh built into its
# prefix, under the target names the Linux build gets from pkg-config, and the Windows program settings.
# Included from the top CMakeLists.txt when WIN32.

# Every configure asks the script: its prefix follows its pins, and a finished prefix costs one look.
execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/mingw-deps.sh
  OUTPUT_VARIABLE deps_out RESULT_VARIABLE deps_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT deps_rc EQUAL 0)
  message(FATAL_ERROR "scripts/mingw-deps.sh failed")
endif()
string(REGEX REPLACE ".*\n" "" deps_out "${deps_out}")
if(NOT deps_out STREQUAL TALVERA_MINGW_PREFIX)
  # What was found in an earlier prefix is looked for again in the new one, which replaces the earlier one
  # that the toolchain file put in the search roots.
  list(REMOVE_ITEM CMAKE_FIND_ROOT_PATH "${TALVERA_MINGW_PREFIX}")
  unset(GTest_DIR CACHE)
  foreach(found talvera_minizip PkgConfig::LIBXML2 PkgConfig::LIBXSLT PkgConfig::LIBCURL JPEG::JPEG PNG::PNG GIF::GIF
          TIFF::TIFF)
    unset(${found}_INCLUDE CACHE)
    unset(${found}_LIBRARY CACHE)
  endforeach()
  unset(LIBXML2_INC CACHE)
  unset(SHP_INCLUDE_DIR CACHE)
  unset(SHP_LIBRARY CACHE)
endif()
set(TALVERA_MINGW_PREFIX ${deps_out} CACHE PATH "Prefix of the Windows libraries (scripts/mingw-deps.sh)" FORCE)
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
# The picture libraries and shapelib, under the target names the Linux build gets from CMake's find modules.
talvera_static_library(JPEG::JPEG jpeglib.h jpeg)
talvera_static_library(PNG::PNG png.h png16 ZLIB::ZLIB)
talvera_static_library(GIF::GIF gif_lib.h gif)
talvera_static_library(TIFF::TIFF tiffio.h tiff ZLIB::ZLIB)
set(TALVERA_IMAGE_LIBRARIES JPEG::JPEG PNG::PNG GIF::GIF TIFF::TIFF)
find_path(SHP_INCLUDE_DIR shapefil.h PATHS ${TALVERA_MINGW_PREFIX}/include NO_DEFAULT_PATH REQUIRED)
find_library(SHP_LIBRARY shp PATHS ${TALVERA_MINGW_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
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
  tests/compat/registry_merge_test.cpp tests/compat/paths_lectura_test.cpp tests/compat/osfhandle_test.cpp
  tests/compat/registry_writes_test.cpp tests/compat/paths_llistes_test.cpp
  tests/compat/shelllink_test.cpp tests/compat/system_test.cpp tests/compat/window_test.cpp
  # The Linux layer's loading of libraries on first use, seen in /proc/self/maps.
  tests/compat/lazylibs_test.cpp
  # The hives on a small disk of their own that fills up (a tmpfs mounted as root).
  tests/compat/registry_reserve_posix_test.cpp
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
  # Picture and TIFF sizes compared with a Python reader of the headers and tiffinfo.
  tests/raster/imatges_test.cpp tests/tiff/libtif_test.cpp
  # TIFF directories, blocks and georeference compared with libtiff, gdalinfo and listgeo on files that tiffcp
  # and GDAL made.
  tests/tiff/directori_tiff_test.cpp tests/tiff/blocs_tiff_test.cpp tests/tiff/descripcio_tiff_test.cpp
  tests/tiff/conversio_tiff_test.cpp
  # TIFF placements and reference systems made by python3-gdal, compared with gdalinfo -json and listgeo.
  tests/tiff/colocacio_tiff_test.cpp
  # SPOT DIMAP documents checked against GDAL's DIMAP driver, over TIFFs that libtiff wrote; Landsat headers
  # over records of such TIFFs.
  tests/tiff/dimap_test.cpp tests/tiff/landsat_test.cpp
  # ECW, JPEG 2000 and MrSID through stand-in libraries built on Linux over OpenJPEG, compared with GDAL; the
  # GDAL data folder's download from a local Python server.
  tests/tiff/ecw_test.cpp tests/tiff/mrsid_test.cpp tests/tiff/gdaldata_test.cpp
  # Raster rows and row indexes read by a Python reader, and an index write stopped by a file-size limit in a
  # forked child.
  tests/raster/files_img_python_test.cpp
  # ogr2ogr merges the shapefiles the layer merges are checked against.
  tests/raster/fusio_capes_test.cpp
  # The polygons of the vector mosaic against GEOS, built here for Linux only.
  tests/raster/mosaic_vectorial_geos_test.cpp
  # The vector mosaic's small-polygon removal, its polygons read back by the tests' Python reader.
  tests/raster/mosaic_vectorial_eliminacio_test.cpp
  # GIF and BMP files compared with Pillow and giflib's tools.
  tests/jpeg/gif_bmp_peers_test.cpp
  # The JPEG and PNG codecs compared with djpeg, pngtopnm and Pillow, JPEG strips and PNG chunks read by a
  # Python reader.
  tests/raster/jpeg_png_test.cpp
  # Pictures described as layers, compared with GDAL and Pillow through python3.
  tests/raster/imatges_md_test.cpp
  # Rasters exported as PNG, the pictures read back by Pillow and their world files by GDAL through python3.
  tests/raster/raster_png_test.cpp
  # The resampling kernels compared with gdalwarp, a Linux program.
  tests/raster/remostreig_gdal_test.cpp
  # Contraction and expansion compared with gdal_translate, a Linux program.
  tests/raster/contraccio_gdal_test.cpp
  # Raster mosaics compared with gdalbuildvrt, gdal_translate and gdalwarp, Linux programs.
  tests/raster/mosaic_gdal_test.cpp
  # Polygon layers rasterised and mosaics clipped by them, compared with gdal_rasterize, a Linux program.
  tests/raster/mosaic_retall_test.cpp
  # Rasterisation rows and raster values under features against gdal_rasterize, gdallocationinfo and numpy.
  tests/topogen/tirafila_gdal_test.cpp
  # Zonal statistics and values at points of layers written with shapelib, against numpy over gdal_rasterize
  # masks and gdallocationinfo.
  tests/topogen/ovrasvec_test.cpp tests/topogen/ovrasvec_gdal_test.cpp tests/topogen/ovrasvec_punts_test.cpp
  # Overlays of rasters with line and point layers against GEOS's noding and polygonize and gdal_polygonize.py.
  tests/topogen/ovrasvec_superposa_geos_test.cpp
  # Values at points read by the bilinear and bicubic kernels against gdalwarp through GDAL's Python bindings.
  tests/topogen/tirafila_interpola_gdal_test.cpp
  # JPEG layers contracted and expanded through libjpeg, compared with gdal_translate and cjpeg, Linux programs.
  tests/raster/contraccio_jpeg_gdal_test.cpp
  # PNG mosaics read back by Pillow through python3.
  tests/raster/mosaic_png_test.cpp
  # JPEG and GIF mosaics read back by Pillow through python3 and compared with cjpeg and djpeg.
  tests/raster/mosaic_jpeg_gif_test.cpp
  # Pictures resampled, made and read back by Pillow through python3.
  tests/raster/remostreig_imatges_test.cpp
  # Rasters and pictures converted to JPEG and GIF: each test checks its output with Pillow through python3,
  # cjpeg and djpeg, or gdalinfo.
  tests/raster/conversio_jpeg_gif_test.cpp
  # Pictures composed into one: every test starts from pictures that Pillow makes through python3, and
  # compares with numpy, cjpeg and djpeg.
  tests/raster/composicio_imatges_test.cpp
  # Raw rasters imported as bands, compared with GDAL and a Python reader of the rows through python3.
  tests/raster/conjunts_img_gdal_test.cpp
  # JPEG files decoded into bands: every test starts from pictures that Pillow makes through python3, and
  # compares with djpeg, a Python reader of the rows and gdalinfo.
  tests/raster/conversio_jpeg_raster_test.cpp
  # Device-independent bitmaps compared with Pillow through python3, and a size question asked in a child
  # whose allocator options are set with setenv.
  tests/jpeg/dib_test.cpp
  # Pictures converted to and from BMP: every test starts from pictures that Pillow makes through python3, and
  # compares with Pillow, djpeg, cjpeg and pngcheck through a shell.
  tests/raster/conversio_bmp_test.cpp
  # Band sizes of raster RELs compared with tiffinfo and a Python reader of the headers.
  tests/rel/bandes_rel_test.cpp
  # The row index laid out by a Python writer, behind a JPEG too, and the REL read back by configparser.
  tests/rel/bandes_index_rel_test.cpp
  # A full disk stood for by a file-size limit in a forked child.
  tests/rel/rasterrel_test.cpp
  # Rewritten references read back with Python's configparser, and a write stopped by a file-size limit.
  tests/qxz/reubica_posix_test.cpp
  # Archives made by Python's zipfile and unpacked by Info-ZIP's unzip beside ours.
  tests/qxz/arxiu_zip_posix_test.cpp
  # Compared with GDAL's gdalinfo, a Linux program.
  tests/metadata/fitxgeoref_gdal_test.cpp
  # The creation time's source is chosen in the Linux platform layer and compared with coreutils' stat.
  tests/metadata/md_niv2_data_creacio_test.cpp
  # A private odbcinst.ini that only unixODBC reads, and drivers that Wine lacks.
  tests/odbc/odbc_c_test.cpp tests/odbc/odbc_consulta_test.cpp tests/odbc/odbc_exporta_test.cpp
  tests/odbc/odbc_copia_test.cpp tests/odbc/odbc_operacions_test.cpp tests/odbc/odbc_dbf_citacio_test.cpp
  tests/odbc/odbc_escriurel_test.cpp tests/odbc/odbc_taula_unica_test.cpp tests/odbc/odbc_citacio_nivell2_test.cpp
  tests/odbc/odbc_taulesassoc_test.cpp tests/odbc/odbc_categories_banda_test.cpp
  # The Oracle Spatial layers live in PostGIS behind the tests' stand-in driver, registered in the same
  # private odbcinst.ini; the imports are compared with ogr2ogr and shapelib's reader of Linux.
  tests/sdo/sdo_atributs_test.cpp tests/sdo/sdo_capa_test.cpp tests/sdo/sdo_consultes_test.cpp
  tests/sdo/sdo_geometria_test.cpp tests/sdo/sdo_llistes_test.cpp tests/sdo/sdo_punts_test.cpp
  tests/sdo/sdo_linies_test.cpp
  # Saved selections checked with shapelib's reader, GEOS and the topology validator, and through the Oracle
  # stand-in on the same server.
  tests/sdo/vecsele2_arcs_test.cpp tests/sdo/vecsele2_pol_test.cpp tests/sdo/vecsele2_punts_test.cpp
  tests/sdo/vecsele2_sdo_test.cpp tests/sdo/vecsele2_shp_test.cpp
  # Split and join compared with PostGIS's topology on the PostgreSQL server of the ODBC tests.
  tests/topo/GiraArc_postgis_test.cpp
  # Polygon editing, label points, ungrouping and emancipation checked with GEOS, shapelib's reader and the
  # topology validator, built here for Linux only.
  tests/topo/GiraPol_buida_test.cpp tests/topo/GiraPol_esborra_test.cpp tests/topo/GiraPol_ordena_geos_test.cpp
  tests/topo/GiraPol_uneix_geos_test.cpp tests/topo/desagrupa_geos_test.cpp tests/topo/emancip2_test.cpp
  tests/topo/etiquet2_capa_geos_test.cpp tests/topo/etiquet2_geos_test.cpp tests/topo/GiraPol_fusio_no_marcats_test.cpp
  # Vector text files written, rebuilt and imported, and the line insertion's lists that cannot grow, checked
  # with GEOS and the topology validator, built here for Linux only.
  tests/topo/vectext_geos_test.cpp tests/topo/GiraArc_llistes_test.cpp
  tests/topogen/estructura_linies_geos_test.cpp tests/topogen/estructuracio_poligons_geos_test.cpp
  tests/topo/ciclarX_estructura_geos_test.cpp
  # Arc-node building with snapping run in a child process under a CPU-time limit, checked with GEOS.
  tests/topogen/arcnode_propers_posix_test.cpp
  # The rollback journal of the topology edits, its writer killed (fork, kill -9) at every record.
  tests/general/diarirev_posix_test.cpp
  # The ArcSDE layers live in PostGIS behind the tests' stand-in client library over libpq.
  tests/sde/sde_connexio_test.cpp tests/sde/sde_consultes_test.cpp tests/sde/sde_documentacio_test.cpp
  tests/sde/sde_escriu_rel_test.cpp tests/sde/sde_formes_test.cpp tests/sde/sde_punts_test.cpp
  tests/sde/sde_linies_test.cpp tests/sde/sde_importa_test.cpp tests/sde/sde_importa_raster_test.cpp
  tests/sde/sde_seleccio_test.cpp
  # The same for dataset file lists over SQLite databases and file DSNs, read back by dbfread and configparser.
  tests/qxz/conjdades_odbc_test.cpp
  # Compared with a Linux program run through a shell (dbfread on python3, xmllint, xsltproc, openssl), or
  # served by Python programs that the test starts with its own arguments (a TLS server, the FTP server, a
  # server of the test's documents): a Windows program cannot start them under Wine. The files beside them
  # hold what runs on both, with literal expected values and the HTTP server CTest starts for the run.
  tests/dbf/columnes_cella_dbfread_test.cpp tests/dbf/columnes_valors_dbfread_test.cpp
  tests/dbf/memoria_taula_linux_test.cpp tests/general/docxml_linux_test.cpp tests/metadata/qualitat_wps_xmllint_test.cpp
  tests/mdhtml/htm_md_document_xmllint_test.cpp tests/mdhtml/htm_md_icones_test.cpp
  # The web helpers and the map service against coreutils' base64, Python's urllib and http.client, OWSLib,
  # PIL-made tiles, stand-in mail senders made executable with chmod, and MapServer behind a Python server.
  tests/cgi/b64_test.cpp tests/cgi/correu_test.cpp tests/cgi/qxs_configuracio_test.cpp
  tests/cgi/qxs_nivells_test.cpp tests/cgi/servei_mapes_test.cpp tests/cgi/utilweb_test.cpp
  tests/rel/exprcamp_test.cpp tests/metadata/idiomes_res_test.cpp tests/metadata/fmetadata_geografic_test.cpp
  tests/mdhtml/htm_md_peers_linux_test.cpp tests/mdhtml/htm_md_iso19139_linux_test.cpp
  # The same for transfers, whose connection state is also compared with the machine's network interfaces
  # (getifaddrs).
  tests/general/internet_linux_test.cpp
  # The keyword-origin table downloaded from a Python server of the test's own files.
  tests/metadata/md_niv2_paraules_clau_linux_test.cpp
  # The edits of tables read back by dbfread (and shapelib), through links, keeping POSIX permission bits, and under a
  # file-size limit (setrlimit) that plays a full disk in a child; the checks beside them run on both.
  tests/dbf/edicio_camps_estructura_posix_test.cpp tests/dbf/edicio_registres_afegeix_posix_test.cpp
  tests/dbf/edicio_registres_idgrafic_posix_test.cpp tests/dbf/edicio_registres_posix_test.cpp
  tests/dbf/edicio_registres_dbfread_test.cpp tests/dbf/edicio_camps_tipus_dbfread_test.cpp
  tests/dbf/eixampla_camps_dbfread_test.cpp
  # The file state a table header records, against POSIX modes, links and file times.
  tests/dbf/estat_capcalera_posix_test.cpp
  # The corporate user search, whose opens of the table inotify counts.
  tests/dbf/usuari_corporatiu_linux_test.cpp
  # Links already in an extraction's target (symlink), and a disk that fills up (setrlimit in a forked child).
  tests/qxz/extreu_posix_test.cpp
  # The extraction target's names made whole through POSIX links and files without a name (O_TMPFILE).
  tests/compat/target_test.cpp
  # Zip packages checked by Python's zipfile and Info-ZIP's unzip, and packages that Python wrote: a Windows
  # program cannot start them under Wine. The package parts are also checked byte for byte on both.
  tests/qxz/opc_python_test.cpp tests/qxz/opc_relacions_test.cpp
  # Packages of a dataset read by Python's zipfile and unzip, and written on a disk that fills up (setrlimit in
  # a forked child).
  tests/qxz/empaqueta_posix_test.cpp
  # Package member names and decompression bombs read and made by Python's zipfile, /etc files packed from
  # outside a dataset, and packings run from two current folders (chdir).
  tests/qxz/paquet_noms_posix_test.cpp
  # The suite's main program played by a shell script whose process is looked for in /proc.
  tests/qxz/miniatura_posix_test.cpp
  # A REL rewritten on a disk that fills up (setrlimit in a forked child); a written REL read with Python's configparser.
  tests/rel/escriurel_posix_test.cpp tests/rel/rel1_posix_test.cpp
  # Installer roads on a full disk (a file-size limit, setrlimit, in the child) read by their wait status, and
  # failures made through the Linux layer's registry files (a hive whose working file cannot be made). The
  # other roads run on both (tests/inst_qxr/*_proces_test.cpp), each in a world of keys and folders.
  tests/inst_qxr/rutes_posix_test.cpp tests/inst_qxr/fallida_posterior_posix_test.cpp
  # The programs of the build run through a shell in a working folder of their own, without a terminal.
  tests/inst_qxr/us_programes_posix_test.cpp
  # A failed write made by a file-size limit (setrlimit) in a forked child.
  tests/general/fitxmem_test.cpp tests/general/ini_test.cpp
  # POSIX owners, modes, links and file times (lstat, chmod, symlink, utimensat, O_ flags) are what they check.
  tests/general/datahora_test.cpp tests/general/datfitx_test.cpp tests/general/directori_test.cpp
  tests/general/htm2rich_test.cpp tests/general/copiafit_posix_test.cpp
  # Working files of processes that ended: real processes made with fork and reaped with waitpid.
  tests/general/treballs_abandonats_posix_test.cpp
  # Shapefile imports killed at each step and raced by a second one: real processes made with fork.
  tests/vector/importshp_posix_test.cpp
  # Symbol files an SLD names through links (symlink).
  tests/vector/sldshp_enllacos_posix_test.cpp
  # A raster mosaic killed at each step in a forked child.
  tests/raster/mosaic_mort_posix_test.cpp
  # Network shares (\\server\share) that are folders of the Linux layer.
  tests/general/copiafit_linux_test.cpp
  # Fuzz replays of the Linux layer itself (its registry files under TALVERA_PREFIX, its shell links, its rich
  # edit control), one that reads from a memory stream (fmemopen), and one whose Internet-shortcut interface
  # (IUniformResourceLocatorA) mingw-w64's headers do not declare.
  fuzz/fuzz_registry.cpp fuzz/fuzz_shelllink.cpp fuzz/fuzz_htm2rich.cpp fuzz/fuzz_inflate.cpp fuzz/fuzz_url_perfil.cpp
  # Fuzz replays that look for bytes with memmem, a GNU call.
  fuzz/fuzz_dbf.cpp fuzz/fuzz_dbf_join.cpp
  # The DBF table tools: compared with SQLite and with dbfread through python3, their failed writes made by a
  # file-size limit (setrlimit) in a child.
  tests/dbf/cella_test.cpp tests/dbf/join_test.cpp tests/dbf/compacta_test.cpp tests/dbf/repara_test.cpp
  tests/dbf/cerca_test.cpp tests/dbf/taula_unica_test.cpp tests/dbf/paleta_taula_test.cpp
  # The recent-files chooser's local times, with the time zone pinned through TZ, which Wine does not read.
  tests/wkvt/recents_dialeg_test.cpp
  # Links planted under the names the next notifications take (symlink).
  tests/wkvt/recents_enllac_linux_test.cpp
  # The recent-file lists written back under a file-size limit (setrlimit) in a forked child.
  tests/wkvt/recents_escriptura_posix_test.cpp
  # A package written by Python's zipfile, run through a shell.
  tests/wkvt/recents_paquet_test.cpp
  # A REL written under a file-size limit (setrlimit) and read back by Python's configparser; a REL's file
  # time set through utime.
  tests/metadata/llegeixmd_test.cpp tests/metadata/metadades_rel_test.cpp
  # A donor's REL read back by configparser, its data file's day told by coreutils' stat, and a donor
  # writing stopped by a file-size limit (setrlimit).
  tests/metadata/escriumd_donant_test.cpp
  # The vector files against an independent reader and writer in Python (struct), run through a shell.
  tests/vector/vecdec_linux_test.cpp
  # Documentation files rewritten under a file-size limit (setrlimit) in a child; raster documentation
  # against GDAL's gdalinfo and gdal_translate.
  tests/vector/docdvc_linux_test.cpp tests/vector/catgoria_gdal_test.cpp tests/geometry/envfitxer_gdal_test.cpp
  tests/vector/docmetadades_linux_test.cpp
  # Records from old documentation headers: the headers checked by gdalinfo, the value tables read by ogrinfo.
  tests/vector/docmetadades_lectura_linux_test.cpp
  # A ring's documentation refused by a folder in its place: Wine's rename puts a file over the folder.
  tests/geometry/envanells_linux_test.cpp
  # The tolerant geometry of topology and the rings of polygons against GEOS, built here for Linux only.
  tests/vector/TopDBF_geom_geos_test.cpp tests/vector/LibTop_anells_geos_test.cpp
  # The shapefile import against shapefiles written by ogr2ogr, tables read back by ogrinfo and dbfread, areas
  # from GEOS and lengths from cs2cs and geod.
  tests/vector/importshp_test.cpp
  # The standard topology tables read back by shapelib, built here for Linux only.
  tests/vector/TopDBF_taules_shapelib_test.cpp
  # Node files built from arc ends, checked against the nodes the Python reader derives from the same ends.
  tests/vector/LibTop_nodes_linux_test.cpp
  # The result of arc-node building read by the Python reader of vector files and by shapelib's DBF reader.
  tests/topo/tessim_directe_linux_test.cpp
  # The pairwise noding and the relations with a polygon layer against GEOS, built here for Linux only.
  tests/topo/tessimf_parelles_geos_test.cpp
  tests/topo/tessim2_relacio_geos_test.cpp
  # Clipping to a polygon layer against GEOS's intersection, built here for Linux only.
  tests/topo/tessim2_retall_geos_test.cpp
  # A polygon shapefile as a clip input of arc-node building, against GEOS's intersection, built here for
  # Linux only.
  tests/topo/tessim2_shp_test.cpp
  # The sweep-line noding against GEOS's noder and the pairwise search, built here for Linux only.
  tests/topo/tessim2r_geos_test.cpp
  # Polygon layers against GEOS's polygonize and GeographicLib, read back by the Python reader of vector files.
  tests/topo/ciclarX_geos_test.cpp
  # Edited arcs checked by the validator of the files' layouts and GEOS, and writers killed mid-edit (fork).
  tests/topo/GiraArc_geos_test.cpp tests/topo/GiraArc_morts_linux_test.cpp tests/topo/GiraPol_morts_linux_test.cpp tests/topo/GiraArc_parteix_geos_test.cpp
  tests/topo/GiraArc_uneix_geos_test.cpp tests/topo/GiraArc_afegeix_geos_test.cpp tests/topo/GiraArc_esborra_geos_test.cpp
  tests/topo/GiraArc_fitxerpunts_test.cpp
  # Edits of damaged layers on generated layers, and two editors of one layer in two processes (fork).
  tests/topo/GiraArc_capa_malmesa_test.cpp tests/topo/GiraArc_dos_editors_linux_test.cpp
  # Files laid out in another order written back in order, checked by the validator.
  tests/topo/GiraArc_capa_disposicio_test.cpp
  # Polygon rings, measures, cut analysis, polygons added from rings and merges into a chosen neighbour
  # against GEOS and the validator; the empty arc-node set checked by the validator's readers.
  tests/topo/GiraPol_anells_geos_test.cpp tests/topo/GiraPol_afegeix_geos_test.cpp tests/topo/GiraPol_arcnod_test.cpp
  tests/topo/GiraPol_tall_geos_test.cpp tests/topo/GiraPol_parteix_geos_test.cpp tests/topo/GiraPol_fusio_vei_geos_test.cpp
  # Rebuilt polygon layers against GEOS, their tables read by shapelib's DBF reader.
  tests/topo/ciclarX_refa_geos_test.cpp
  # The attribute transfer's relations against GEOS's predicates and distances, built here for Linux only.
  tests/topogen/vudeziv2_geos_test.cpp
  # The relation tables and the transfer's result table read back by dbfread (a Python program), the donor's
  # table written by shapelib.
  tests/topogen/vudeziv2_relacions_test.cpp tests/topogen/vudeziv2_resultat_test.cpp
  tests/topogen/vudeziv2_proximitat_test.cpp
  # Rasterisation set up from binary layers made with the transfer tests' helpers (shapelib tables).
  tests/topogen/tirafila_inicia_capes_test.cpp
  # The rasterisation driver on layers imported from shapefiles (shapelib) against gdal_rasterize.
  tests/topogen/tirafila_capa_test.cpp
  # Receptor nodes made on the arcs against GEOS's nearest points, the split set checked by the validator.
  tests/topogen/vudeziv2_nodes_geos_test.cpp
  # Douglas-Peucker against GEOS's simplifier, built here for Linux only.
  tests/topogen/gen_lin_geos_test.cpp
  # A generalised arc layer read back by the Python decoder of vector files and dbfread, checked with GEOS.
  tests/topogen/gen_lin_capa_test.cpp
  # The structuring driver's arcs read back by the Python decoder of vector files.
  tests/topogen/estructuracio_unitats_test.cpp
  # Raster vectorisation against gdal_polygonize.py, its layers checked with GEOS and the validator, its
  # tables read back by dbfread (a Python program).
  tests/topogen/rastop2_gdal_test.cpp tests/topogen/rastop2_test.cpp tests/topogen/rastop2_elimina_test.cpp
  # Structured files and arc sides against the Python reader and writer, and a finishing write under a
  # file-size limit (setrlimit) in a child.
  tests/vector/LibTop_estructurat_linux_test.cpp
  # A plain REL's keys written back and read by Python's configparser.
  tests/metadata/llegeixmd_seccions_test.cpp tests/metadata/llegeixmd_taula_test.cpp
  tests/metadata/llegeixmd_punts_test.cpp
  # The organisation dialogs resized: the Windows build's test driver cannot drag a window's frame.
  tests/wqx/organism_redimensiona_linux_test.cpp)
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
