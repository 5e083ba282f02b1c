# sorvanta_component(<name> [DEPS <targets>...] [TEST_DEPS <targets>...] [NO_UNITY_TESTS])
#
# Declares the static library of one component from libs/<name>/: sources are src/*.cpp,
# public headers include/<name>/*.hpp, tests tests/*.cpp (one GoogleTest binary per component,
# registered with CTest), libFuzzer targets fuzz/*.cpp (only in the fuzz configuration, named
# fuzz_<name>_<file>). The library is also reachable as sorvanta::<name>.
#
# Test binaries compile fast: they share a precompiled header of the test framework and JSON,
# and their sources are compiled a few files at a time as one unit (a unity build), so helpers
# in a test file's anonymous namespace need names of their own within the component.
# NO_UNITY_TESTS compiles a component's tests one file at a time.

# Headers almost every test includes; parsing them once per binary instead of once per file is
# most of what a test file costs to compile.
set(SORVANTA_TEST_PCH <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <fmt/format.h>
  <algorithm> <cstdint> <cstring> <expected> <functional> <map> <memory> <optional> <set>
  <string> <string_view> <vector>)
set(SORVANTA_UNITY_BATCH 6 CACHE STRING "Test sources compiled together in a unity build")

# Replaces the list in <sources_var> by unity files of SORVANTA_UNITY_BATCH sources each. The
# unity files name their sources relative to the source root (found through an include path),
# so they read the same in every checkout and ccache can share their objects; a file is only
# rewritten when its contents change.
function(sorvanta_unity_sources target sources_var)
  set(unity_files)
  set(content "")
  set(count 0)
  set(chunk 0)
  foreach(source ${${sources_var}})
    # X11's headers define macros such as None and Status that break any later header, so a
    # source named x11_* is compiled on its own.
    get_filename_component(source_name ${source} NAME)
    if(source_name MATCHES "^x11_")
      list(APPEND unity_files ${source})
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL SORVANTA_UNITY_BATCH)
      sorvanta_write_unity_file(${target} ${chunk} "${content}" unity_files)
      set(content "")
      set(count 0)
      math(EXPR chunk "${chunk} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    sorvanta_write_unity_file(${target} ${chunk} "${content}" unity_files)
  endif()
  set(${sources_var} ${unity_files} PARENT_SCOPE)
endfunction()

function(sorvanta_write_unity_file target chunk content files_var)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/unity_${chunk}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}")
  set(${files_var} ${${files_var}} ${file} PARENT_SCOPE)
endfunction()

function(sorvanta_component name)
  cmake_parse_arguments(ARG "NO_UNITY_TESTS" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name}
      PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${SORVANTA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A component whose code is all inline in its headers, for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(sorvanta::${name} ALIAS ${name})

  if(SORVANTA_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(fuzzer ${fuzzers})
      get_filename_component(stem ${fuzzer} NAME_WE)
      add_executable(fuzz_${name}_${stem} ${fuzzer})
      target_link_options(fuzz_${name}_${stem} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(fuzz_${name}_${stem} PRIVATE ${name})
      set_property(GLOBAL APPEND PROPERTY SORVANTA_FUZZERS fuzz_${name}_${stem})
    endforeach()
  endif()

  if(SORVANTA_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      if(NOT ARG_NO_UNITY_TESTS)
        sorvanta_unity_sources(${name}_tests tests)
      endif()
      add_executable(${name}_tests ${tests})
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
        ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
      target_compile_options(${name}_tests PRIVATE ${SORVANTA_WARNINGS})
      target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock
        GTest::gtest_main nlohmann_json::nlohmann_json fmt::fmt)
      target_precompile_headers(${name}_tests PRIVATE ${SORVANTA_TEST_PCH})
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "SORVANTA_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures")
    endif()
  endif()
endfunction()

