# Warnings and sanitizers for the project's own targets. Third-party code is
# never compiled with -Werror.
add_library(orvik_options INTERFACE)
target_compile_options(orvik_options INTERFACE -Wall -Wextra -Werror -Wno-missing-field-initializers)
target_include_directories(orvik_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
# Clang proves the lock discipline of platform/sync.h's annotated locks.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(orvik_options INTERFACE -Wthread-safety)
endif()

if(ORVIK_ASAN)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
if(ORVIK_FUZZ)
  # Every library carries coverage instrumentation, so the fuzzers are guided
  # through the code they call and not only through their entry points.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
if(ORVIK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Keeps SDL, FreeType, fontconfig, FFmpeg, iconv and POSIX headers inside
# platform/ (see CheckIncludes.cmake). Runs before every engine library.
# The layering of the folders is checked once at configure time and again
# before every build, so a wrong include fails the day it is written.
include(${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
orvik_check_layers(${CMAKE_SOURCE_DIR})
add_custom_target(orvik_include_check
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking that platform headers stay in platform/ and includes follow the layers"
  VERBATIM)

# orvik_library(NAME SOURCES... [LIBS ...]) : a static library of one subsystem.
function(orvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC orvik_options ${ARG_LIBS})
  add_dependencies(${name} orvik_include_check)
endfunction()
