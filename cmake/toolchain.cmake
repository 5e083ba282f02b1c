# Compiler flags shared by every target of the tree.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.in ${CMAKE_BINARY_DIR}/ccache-launcher
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher)
endif()
# Debug information names files relative to the source root, so objects do not depend on where
# the tree is checked out (and ccache can share them between checkouts).
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

set(SORVANTA_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SORVANTA_WARNINGS -Wshadow=local)
endif()
if(SORVANTA_WERROR)
  list(APPEND SORVANTA_WARNINGS -Werror)
endif()

# Line tables are all that stack traces and profiles need; full debug information costs about
# a third of each file's compile time.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

if(SORVANTA_SANITIZE)
  # This build only runs the tests under the checkers: -O1 compiles much faster than -O2 and
  # line tables are all the sanitizers' stack traces need.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  # At -O1 under the sanitizers g++ 12 reports maybe-uninitialized inside libstdc++ (std::regex,
  # std::function moves) where nothing is; the normal build keeps the warning.
  list(APPEND SORVANTA_WARNINGS -Wno-maybe-uninitialized)
  # The alignment, null and vptr checks of g++'s undefined-behaviour checker guard every
  # reference binding and member access, which makes this build's compile time almost three
  # times that of AddressSanitizer alone; AddressSanitizer still stops on a null access, and the
  # remaining checks (overflow, shifts, bounds, enum and bool loads, float casts) stay on.
  set(SORVANTA_SANITIZERS -fsanitize=address,undefined -fno-sanitize=alignment,null,vptr)
  add_compile_options(${SORVANTA_SANITIZERS} -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(${SORVANTA_SANITIZERS})
endif()

if(SORVANTA_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  # clang 19 flags g++ 12's own std::stable_sort internals as deprecated; nothing of ours.
  add_compile_options(-Wno-deprecated-declarations)
  # The X11 colour-name table is one large braced initialiser, deeper than clang's default.
  add_compile_options(-fbracket-depth=2048)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
