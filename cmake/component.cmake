# sorvanta_component(<name> [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# Declares the static library of one component from libs/<name>/: sources are src/*.cpp,
# public headers include/<name>/*.hpp, tests tests/*.cpp (one GoogleTest binary per component,
# registered with CTest), libFuzzer targets fuzz/*.cpp (only in the fuzz configuration, named
# fuzz_<name>_<file>). The library is also reachable as sorvanta::<name>.
function(sorvanta_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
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
      add_executable(${name}_tests ${tests})
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
        ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests)
      target_compile_options(${name}_tests PRIVATE ${SORVANTA_WARNINGS})
      target_compile_definitions(${name}_tests PRIVATE
        SORVANTA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
      target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock
        GTest::gtest_main)
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "SORVANTA_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures")
    endif()
  endif()
endfunction()

