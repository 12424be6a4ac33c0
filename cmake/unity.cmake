# Unity builds: a target's files compile a few at a time as one unit, which spares parsing the same headers
# and instantiating the same templates in every file. scripts/unity_groups.py puts together only files whose
# meaning cannot change in one unit (no shared file-local names, macros or using-directives, no header of one
# declaring what the other names); the build checks the units again whenever a source changes and configures
# anew when they must change.
# The system's own interpreter first: a version manager's shim in PATH costs more than the check itself.
find_program(Python3_EXECUTABLE NAMES python3 HINTS /usr/bin)
find_package(Python3 COMPONENTS Interpreter)
find_program(CTAGS_PROGRAM NAMES ctags-universal ctags)

# talvera_unity(target LINES) groups the target's own C++ sources in units of about LINES lines.
function(talvera_unity target lines)
  if(NOT Python3_Interpreter_FOUND OR NOT CTAGS_PROGRAM)
    message(STATUS "${target}: no unity build (needs python3 and universal-ctags)")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(cpp)
  foreach(src ${sources})
    if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
      get_filename_component(src ${src} ABSOLUTE)
      get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
      if(EXISTS ${src} AND NOT alone)
        list(APPEND cpp ${src})
      endif()
    endif()
  endforeach()
  set(units ${CMAKE_BINARY_DIR}/unity/${target}.cmake)
  set(script ${CMAKE_SOURCE_DIR}/scripts/unity_groups.py)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --target ${target} --lines ${lines} --out ${units}
      --ctags ${CTAGS_PROGRAM} --headers ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/compat/include ${CMAKE_SOURCE_DIR}/inst_qxr
      ${CMAKE_SOURCE_DIR}/tests/support -- ${cpp}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scripts/unity_groups.py failed for ${target}")
  endif()
  include(${units})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  add_custom_command(OUTPUT ${units}.checked
    COMMAND ${Python3_EXECUTABLE} ${script} --check ${units}
    COMMAND ${CMAKE_COMMAND} -E touch ${units}.checked
    DEPENDS ${cpp} ${script}
    COMMENT "Checking the unity units of ${target}" VERBATIM)
  add_custom_target(${target}_unity DEPENDS ${units}.checked)
  add_dependencies(${target} ${target}_unity)
endfunction()
