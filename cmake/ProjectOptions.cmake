# Warnings are always on; only developers and CI turn them into errors, so a
# newer compiler's new warnings do not break a user's build.
option(REC_WERROR "Treat compiler warnings as errors (developers and CI)" OFF)

function(rec_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(REC_WERROR)
    target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations)
  endif()
endfunction()

# A framework or module library: shared, warnings on, visible symbols.
# Nothing replaces a library's own functions at load time, so calls inside it
# may bind directly (and inline) instead of going through the PLT.
function(rec_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  rec_target_warnings(${target})
  target_compile_options(${target} PRIVATE -fno-semantic-interposition -fno-plt)
endfunction()
