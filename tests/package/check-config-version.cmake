# The installed package's version file asked as find_package asks it, for a
# table of requested versions around the installed header's and for the other
# bitness. cmake -DPREFIX=... -DPOINTER_SIZE=4|8 -P check-config-version.cmake
file(STRINGS ${PREFIX}/include/VelmoraSound.h lines REGEX "^#define VELMORASOUND_VERSION_[A-Z]+ [0-9]+")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "VELMORASOUND_VERSION_${part} ([0-9]+)" _ "${lines}")
  set(${part} ${CMAKE_MATCH_1})
endforeach()
math(EXPR next_major "${MAJOR} + 1")
math(EXPR next_minor "${MINOR} + 1")
math(EXPR other_size "12 - ${POINTER_SIZE}")

# requested version | pointer size | compatible | exact
set(cases
    "${MAJOR}.${MINOR}|${POINTER_SIZE}|TRUE|FALSE"
    "${MAJOR}.${MINOR}.${PATCH}|${POINTER_SIZE}|TRUE|TRUE"
    "${MAJOR}|${POINTER_SIZE}|TRUE|FALSE"
    "${MAJOR}.${next_minor}|${POINTER_SIZE}|FALSE|FALSE"
    "${next_major}.0|${POINTER_SIZE}|FALSE|FALSE"
    "${MAJOR}.${MINOR}.${PATCH}|${other_size}|FALSE|FALSE")
if(MAJOR GREATER 0)
  math(EXPR previous_major "${MAJOR} - 1")
  list(APPEND cases "${previous_major}.0|${POINTER_SIZE}|FALSE|FALSE")
endif()

# Each case in a scope of its own, as find_package reads the file.
function(ask requested pointer_size)
  set(PACKAGE_FIND_VERSION ${requested})
  string(REPLACE "." ";" numbers ${requested})
  list(APPEND numbers 0 0 0)
  list(GET numbers 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET numbers 1 PACKAGE_FIND_VERSION_MINOR)
  list(GET numbers 2 PACKAGE_FIND_VERSION_PATCH)
  set(CMAKE_SIZEOF_VOID_P ${pointer_size})
  include(${PREFIX}/lib/cmake/VelmoraSound/VelmoraSoundConfigVersion.cmake)
  set(compatible FALSE)
  if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
    set(compatible TRUE)
  endif()
  set(exact FALSE)
  if(PACKAGE_VERSION_EXACT AND NOT PACKAGE_VERSION_UNSUITABLE)
    set(exact TRUE)
  endif()
  set(answer "${compatible}|${exact}" PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 requested)
  list(GET fields 1 pointer_size)
  list(GET fields 2 compatible)
  list(GET fields 3 exact)
  ask(${requested} ${pointer_size})
  if(answer STREQUAL "${compatible}|${exact}")
    message("ok: ${requested} asked by a ${pointer_size}-byte-pointer build: compatible ${compatible}, exact ${exact}")
  else()
    message("FAILED: ${requested} asked by a ${pointer_size}-byte-pointer build: compatible|exact ${answer}, expected ${compatible}|${exact}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the version file's answers are wrong")
endif()
