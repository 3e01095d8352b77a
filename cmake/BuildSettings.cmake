# Build settings shared by the engine and the scenario writer's tools. A game
# maker sets their own values at configure time; the tools accept the same
# values as options. The defaults below belong to the bundled demo game.
set(ORVIK_ARCHIVE_KEY "vR7kQ2mZx9LpW4sNc8TbH3yJd6FgA1eUo5KiM0qXzCtYwE"
    CACHE STRING "Key of the pack index and save file cipher (46 ASCII characters)")
set(ORVIK_ASSET_KEY "Hk3Vq8Zm" CACHE STRING "Key of the image and script scrambles (8 ASCII characters)")
set(ORVIK_SEED_MASK "0x2F6A4C19" CACHE STRING "Seed mask of the image scramble (positive 32-bit value)")
set(ORVIK_DEBUG1_CODE "4711" CACHE STRING "Access code that switches debug mode 1 (trace logs) on")
set(ORVIK_DEBUG2_CODE "8260" CACHE STRING "Access code that switches debug mode 2 (debug window) on")

function(_orvik_check_ascii name value length)
  string(LENGTH "${value}" _len)
  if(NOT _len EQUAL ${length})
    message(FATAL_ERROR "${name} must be exactly ${length} ASCII characters; \"${value}\" has ${_len}")
  endif()
  if(NOT "${value}" MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${name} must hold printable ASCII characters only")
  endif()
  if("${value}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${name} must not contain a quote or a backslash")
  endif()
endfunction()

_orvik_check_ascii(ORVIK_ARCHIVE_KEY "${ORVIK_ARCHIVE_KEY}" 46)
_orvik_check_ascii(ORVIK_ASSET_KEY "${ORVIK_ASSET_KEY}" 8)

math(EXPR _mask "${ORVIK_SEED_MASK}" OUTPUT_FORMAT DECIMAL)
if(_mask LESS_EQUAL 0 OR _mask GREATER 2147483647)
  message(FATAL_ERROR "ORVIK_SEED_MASK must be a positive 32-bit value (1 to 2147483647), not ${ORVIK_SEED_MASK}")
endif()
set(ORVIK_SEED_MASK_DECIMAL ${_mask})

foreach(_code ORVIK_DEBUG1_CODE ORVIK_DEBUG2_CODE)
  if(NOT "${${_code}}" MATCHES "^[1-9][0-9][0-9][0-9]$")
    message(FATAL_ERROR "${_code} must be a four-digit decimal number, not ${${_code}}")
  endif()
endforeach()
if(ORVIK_DEBUG1_CODE STREQUAL ORVIK_DEBUG2_CODE)
  message(FATAL_ERROR "ORVIK_DEBUG1_CODE and ORVIK_DEBUG2_CODE must differ")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/orvik_build_settings.h @ONLY)
