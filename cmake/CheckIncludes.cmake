# Run as a script (cmake -P) by the orvik_include_check target before every
# build of the engine's libraries. Outside platform/ the engine must reach
# SDL, FreeType, fontconfig, libpng, FFmpeg, iconv and the operating system only
# through the platform layer, so any such include elsewhere fails the build
# with the file, the line and the approved replacement.
#
# Input: -DSOURCE_DIR=<repo root>

set(_checked_dirs core state host archive script graphics display text sound movie input save screens config diag commands tools demo tests bench fuzz)
# Third-party and operating-system headers, each with the platform header that replaces it.
set(_forbidden
  "SDL[^\"<>]*\\.h|SDL2/.*" "platform/window.h, platform/dialogs.h or another platform/ header"
  "ft2build\\.h|freetype/.*" "the platform font interface"
  "fontconfig/.*" "the platform font interface"
  "libav[a-z]*/.*|libsw[a-z]*/.*" "the platform movie interface"
  "iconv\\.h" "platform/encoding.h"
  "png\\.h|pngconf\\.h|pnglibconf\\.h" "platform/png.h"
  "unistd\\.h|fcntl\\.h|dirent\\.h|dlfcn\\.h|pthread\\.h|sched\\.h|semaphore\\.h|poll\\.h|termios\\.h|spawn\\.h|mntent\\.h|pwd\\.h|grp\\.h|glob\\.h|fnmatch\\.h|syslog\\.h|cpuid\\.h|x86intrin\\.h|sys/.*|arpa/.*|netinet/.*|linux/.*" "platform/files.h, platform/thread.h, platform/process.h or another platform/ header"
)
# Folders whose code may include them anyway: the platform layer itself and its tests.
set(_allowed_prefixes "platform/" "tests/platform/")

set(_violations "")
foreach(_dir IN LISTS _checked_dirs)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${_dir}")
    continue()
  endif()
  file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${_dir}/*.h" "${SOURCE_DIR}/${_dir}/*.hpp" "${SOURCE_DIR}/${_dir}/*.c"
       "${SOURCE_DIR}/${_dir}/*.cc" "${SOURCE_DIR}/${_dir}/*.cpp" "${SOURCE_DIR}/${_dir}/*.inc")
  foreach(_file IN LISTS _files)
    set(_skip FALSE)
    foreach(_prefix IN LISTS _allowed_prefixes)
      string(FIND "${_file}" "${_prefix}" _at)
      if(_at EQUAL 0)
        set(_skip TRUE)
      endif()
    endforeach()
    if(_skip)
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(_line IN LISTS _lines)
      if(NOT _line MATCHES "#[ \t]*include[ \t]*[<\"]([^\">]+)[\">]")
        continue()
      endif()
      set(_header "${CMAKE_MATCH_1}")
      list(LENGTH _forbidden _n)
      math(EXPR _last "${_n} - 1")
      foreach(_i RANGE 0 ${_last} 2)
        list(GET _forbidden ${_i} _pattern)
        math(EXPR _j "${_i} + 1")
        list(GET _forbidden ${_j} _instead)
        if(_header MATCHES "^(${_pattern})$")
          string(APPEND _violations "  ${_file}: #include <${_header}> is reserved to platform/; use ${_instead}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(_violations)
  message(FATAL_ERROR "Platform headers included outside platform/:\n${_violations}")
endif()
