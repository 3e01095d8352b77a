# Keeps the engine's folders in one direction. Run at configure time and, as
# a script (cmake -P), by the orvik_include_check target before every build.
#
# The allowed directions are the picture in docs/architecture.md, between the
# lines "<!-- layers -->" and "<!-- /layers -->": one line per level, top
# first, the folders of a level separated by spaces. A folder may include
# its own headers and those of folders on lower lines; folders of one level
# are peers and include none of each other's headers. tests/, bench/ and
# fuzz/ may include any folder.
#
# A header whose first lines say "Private to <folder>/" is private: only its
# own folder includes it, and the tests, benchmarks and fuzz targets of that
# folder (tests/<folder>/..., bench/<folder>/..., fuzz/<folder>/...).
#
# Input: -DSOURCE_DIR=<repo root>

cmake_policy(SET CMP0057 NEW)

function(orvik_check_layers source_dir)
  file(READ "${source_dir}/docs/architecture.md" _doc)
  string(FIND "${_doc}" "<!-- layers -->" _begin)
  string(FIND "${_doc}" "<!-- /layers -->" _end)
  if(_begin LESS 0 OR _end LESS _begin)
    message(FATAL_ERROR "docs/architecture.md has no <!-- layers --> picture")
  endif()
  math(EXPR _begin "${_begin} + 15")
  math(EXPR _len "${_end} - ${_begin}")
  string(SUBSTRING "${_doc}" ${_begin} ${_len} _picture)
  string(REPLACE "\n" ";" _lines "${_picture}")

  # Level of each folder: 0 at the top, growing downward.
  set(_folders "")
  set(_level 0)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "`|[/]" " " _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^```")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" _names "${_line}")
    foreach(_name IN LISTS _names)
      if(NOT _name MATCHES "^[a-z_]+$")
        message(FATAL_ERROR "docs/architecture.md layers: \"${_name}\" is not a folder name")
      endif()
      set(_level_of_${_name} ${_level})
      list(APPEND _folders ${_name})
    endforeach()
    math(EXPR _level "${_level} + 1")
  endforeach()

  # Private headers and the folder that owns each.
  file(GLOB_RECURSE _headers RELATIVE "${source_dir}" "${source_dir}/*.h")
  set(_private "")
  foreach(_h IN LISTS _headers)
    if(_h MATCHES "^(build|third_party)")
      continue()
    endif()
    file(STRINGS "${source_dir}/${_h}" _head LIMIT_COUNT 4)
    string(JOIN "\n" _head ${_head})
    if(_head MATCHES "Private to ([a-z_]+)/")
      list(APPEND _private "${_h}")
      set(_owner_of_${_h} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(_violations "")
  foreach(_dir IN LISTS _folders tests bench fuzz demo)
    if(NOT IS_DIRECTORY "${source_dir}/${_dir}")
      continue()
    endif()
    file(GLOB_RECURSE _files RELATIVE "${source_dir}"
         "${source_dir}/${_dir}/*.h" "${source_dir}/${_dir}/*.cpp" "${source_dir}/${_dir}/*.cc")
    foreach(_file IN LISTS _files)
      file(STRINGS "${source_dir}/${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(_line IN LISTS _includes)
        if(NOT _line MATCHES "\"(([a-z_]+)/[^\"]+)\"")
          continue()
        endif()
        set(_header "${CMAKE_MATCH_1}")
        set(_target "${CMAKE_MATCH_2}")
        if(_target STREQUAL _dir)
          continue()
        endif()
        if(_header IN_LIST _private)
          set(_owner "${_owner_of_${_header}}")
          if(NOT _file MATCHES "^(tests|bench|fuzz)/${_owner}/")
            string(APPEND _violations "  ${_file}: includes ${_header}, which is private to ${_owner}/\n")
          endif()
          continue()
        endif()
        if(_dir MATCHES "^(tests|bench|fuzz|demo)$")
          continue()
        endif()
        if(NOT DEFINED _level_of_${_target})
          continue()  # generated headers and the like
        endif()
        if(NOT _level_of_${_target} GREATER _level_of_${_dir})
          if(_level_of_${_target} EQUAL _level_of_${_dir})
            set(_why "a peer on the same level")
          else()
            set(_why "above it")
          endif()
          string(APPEND _violations "  ${_file}: includes ${_header}; ${_target}/ is ${_why} (docs/architecture.md)\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_violations)
    message(FATAL_ERROR "Includes against the layering of the engine's folders:\n${_violations}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND SOURCE_DIR)
  orvik_check_layers("${SOURCE_DIR}")
endif()
