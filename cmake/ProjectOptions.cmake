# Warnings as errors for the project's own targets only.
function(rec_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
endfunction()

# A framework or module library: shared, warnings on, visible symbols.
function(rec_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  rec_target_warnings(${target})
endfunction()
