# Stand-ins for the vendor decoding libraries that the imagery tests load by name at run time, each in a
# folder of its own as the program folder would hold it: the full ECW pair, and variants that lack an entry
# point. JPEG 2000 files are decoded by OpenJPEG.
include_guard(GLOBAL)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
set(standin_dir ${CMAKE_SOURCE_DIR}/tests/tiff/standin)
add_library(standin_jp2 STATIC ${standin_dir}/jp2_openjpeg.cpp)
set_target_properties(standin_jp2 PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(standin_jp2 PUBLIC PkgConfig::OPENJP2)

# talvera_standin(target folder file source [definitions...])
function(talvera_standin target folder file source)
  add_library(${target} MODULE ${standin_dir}/${source})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/compat/include
                             ${standin_dir})
  target_link_libraries(${target} PRIVATE standin_jp2)
  target_compile_definitions(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${file}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin/${folder})
  if(TARGET test_tiff)
    add_dependencies(test_tiff ${target})
  endif()
endfunction()

talvera_standin(standin_ecw ecw NCSEcw4_RO.dll ncsecw.cpp)
talvera_standin(standin_ecw_util ecw NCSUtil4.dll ncsutil.cpp)
talvera_standin(standin_ecw_sense_lectura ecw_sense_lectura NCSEcw4_RO.dll ncsecw.cpp STANDIN_SENSE_LECTURA)
talvera_standin(standin_ecw_sense_lectura_util ecw_sense_lectura NCSUtil4.dll ncsutil.cpp)
talvera_standin(standin_ecw_sense_obertura ecw_sense_obertura NCSEcw4_RO.dll ncsecw.cpp STANDIN_SENSE_OBERTURA)
talvera_standin(standin_ecw_sense_obertura_util ecw_sense_obertura NCSUtil4.dll ncsutil.cpp)
# The ECW library without its companion "NCSUtil4.dll".
talvera_standin(standin_ecw_sol ecw_sol NCSEcw4_RO.dll ncsecw.cpp)
if(TARGET test_tiff)
  target_compile_definitions(test_tiff PRIVATE TALVERA_STANDIN_DIR="${CMAKE_BINARY_DIR}/standin")
endif()
talvera_standin(standin_mrsid mrsid lti_dsdk_9.0.dll mrsid.cpp)
talvera_standin(standin_mrsid_sense_decode mrsid_sense_decode lti_dsdk_9.0.dll mrsid.cpp STANDIN_SENSE_DECODE)
