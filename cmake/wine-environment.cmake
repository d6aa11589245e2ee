# Wine for the tests of one bitness: a prefix of the build's own, no sound
# hardware (ALSA's null device gives one playback and one capture endpoint), no
# Mono or Gecko add-ons.
#
# velmora_wine_setup(BITS <32|64> DIRECTORY <dir> FIXTURE <name>) sets, in the
# caller's scope:
#   VELMORA_WINE_LOADER      the loader that runs the programs of that bitness
#   VELMORA_WINE32_EMULATED  whether 32-bit programs run under qemu-i386
#   VELMORA_WINE_PREFIX      the base of the slots' prefixes, made by the test
#                            that sets up FIXTURE
#   VELMORA_WINE_ENVIRONMENT the environment the programs' tests run in
#   VELMORA_WINE_RUN         what goes before a test's command: it runs the
#                            command in the Wine slot the test was given
# and, for 32 bits, what cmake/wine32-way.cmake sets besides.
#
# Tests that run Wine run two at a time, each in a slot of its own
# (tests/windows/wine-slot.sh): a test asks for one with RESOURCE_GROUPS
# wine:1, and the test presets give ctest the two slots of
# tests/windows/wine-slots.json.
function(velmora_wine_setup)
  cmake_parse_arguments(PARSE_ARGV 0 wine "" "BITS;DIRECTORY;FIXTURE" "")
  if(wine_BITS EQUAL 64)
    set(VELMORA_WINE_LOADER /usr/lib/wine/wine64)
    set(VELMORA_WINE32_EMULATED FALSE)
  else()
    include(${PROJECT_SOURCE_DIR}/cmake/wine32-way.cmake)
    set(VELMORA_EMULATED_WINE_LOADER ${VELMORA_EMULATED_WINE_LOADER} PARENT_SCOPE)
    set(VELMORA_WITHOUT_I386_SYSCALLS ${VELMORA_WITHOUT_I386_SYSCALLS} PARENT_SCOPE)
  endif()
  execute_process(COMMAND ${VELMORA_WINE_LOADER} --version RESULT_VARIABLE wine_result
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT wine_result EQUAL 0)
    message(FATAL_ERROR "Wine does not start (${VELMORA_WINE_LOADER}): is tools/setup.sh run?")
  endif()
  # The emulated way's prefix is made through its own launcher and used by no other.
  if(VELMORA_WINE32_EMULATED)
    set(prefix ${wine_DIRECTORY}/wine-prefix-emulated)
  else()
    set(prefix ${wine_DIRECTORY}/wine-prefix)
  endif()

  set(home ${wine_DIRECTORY}/wine-home)
  file(MAKE_DIRECTORY ${home})
  file(WRITE ${home}/.asoundrc "pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
  # Wine takes the ANSI code page from the locale: 1252 for C, as the cards say.
  # Without the BSTR cache, every BSTR freed goes back to the task allocator,
  # where the simulated COM server sees it.
  set(environment
      HOME=${home} WINEPREFIX=${prefix} WINEDEBUG=-all LC_ALL=C.UTF-8 OANOCACHE=1
      WINEDLLOVERRIDES=mscoree,mshtml= WINELOADER=${VELMORA_WINE_LOADER})

  # Both slots' prefixes at once, each on its slot's processor.
  set(slot_script ${PROJECT_SOURCE_DIR}/tests/windows/wine-slot.sh)
  add_test(NAME ${wine_FIXTURE}_prefix COMMAND ${slot_script} prefixes ${VELMORA_WINE_LOADER})
  set_tests_properties(${wine_FIXTURE}_prefix PROPERTIES FIXTURES_SETUP ${wine_FIXTURE}
                       ENVIRONMENT "${environment}" RESOURCE_GROUPS "2,wine:1")

  set(VELMORA_WINE_LOADER ${VELMORA_WINE_LOADER} PARENT_SCOPE)
  set(VELMORA_WINE32_EMULATED ${VELMORA_WINE32_EMULATED} PARENT_SCOPE)
  set(VELMORA_WINE_PREFIX ${prefix} PARENT_SCOPE)
  set(VELMORA_WINE_ENVIRONMENT ${environment} PARENT_SCOPE)
  set(VELMORA_WINE_RUN ${slot_script} run PARENT_SCOPE)
endfunction()
