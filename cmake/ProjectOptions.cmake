# Warnings are always on; only developers and CI turn them into errors, so a
# newer compiler's new warnings do not break a user's build.
option(REC_WERROR "Treat compiler warnings as errors (developers and CI)" OFF)

# A developer's build to find memory faults, undefined behaviour and races:
# REC_SANITIZE=address,undefined or thread (they do not mix), for every
# target. scripts/test.sh runs the suites of such a build so that a finding
# stops the process that met it. The few tests that measure memory or the
# core-dump limit skip themselves there (REC_SANITIZED): the sanitizers' own
# memory and settings would be measured instead.
set(REC_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread (developers)")
if(REC_SANITIZE)
  add_compile_options(-fsanitize=${REC_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${REC_SANITIZE})
  add_compile_definitions(REC_SANITIZED=1)
endif()

function(rec_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(REC_WERROR)
    target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations)
  endif()
  # The sanitizers' instrumentation misleads GCC's flow analysis: it then
  # warns of uninitialised values inside the standard library.
  if(REC_SANITIZE)
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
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
