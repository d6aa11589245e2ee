# How this machine runs 32-bit Windows programs under Wine, decided when the
# 32-bit build is configured; sets VELMORA_WINE_LOADER and VELMORA_WINE32_EMULATED,
# and VELMORA_EMULATED_WINE_LOADER and VELMORA_WITHOUT_I386_SYSCALLS for the test
# that runs the emulated way with every i386 system call refused.
#
# - natively, where the kernel runs 32-bit programs: Wine's own 32-bit loader;
# - emulated, where the kernel refuses them ("Exec format error"): a launcher
#   tree of our own (tools/wine32/make-emulated-wine.sh) whose 64-bit loader
#   runs each 32-bit Wine process under qemu-i386.
#
# VELMORA_WINE32_WAY in the environment (auto, native or emulated; auto when
# unset) forces a way. A way that cannot work stops the configuration, saying
# why: the 32-bit DLL is the product, and its tier is never skipped.
set(way "$ENV{VELMORA_WINE32_WAY}")
if(way STREQUAL "")
  set(way auto)
endif()
if(NOT way MATCHES "^(auto|native|emulated)$")
  message(FATAL_ERROR "VELMORA_WINE32_WAY is '${way}': auto, native or emulated")
endif()

# The probe: a static 32-bit program of three instructions that exits with 0.
set(probe ${CMAKE_BINARY_DIR}/wine32-probe)
file(MAKE_DIRECTORY ${probe})
file(WRITE ${probe}/exit.s ".globl _start\n_start:\n  movl $1, %eax\n  xorl %ebx, %ebx\n  int $0x80\n")
execute_process(COMMAND as --32 ${probe}/exit.s -o ${probe}/exit.o
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ld -m elf_i386 ${probe}/exit.o -o ${probe}/exit COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${probe}/exit RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
if(probe_result STREQUAL "0")
  set(runs_32_bit TRUE)
  set(probe_said "the kernel runs 32-bit programs")
else()
  set(runs_32_bit FALSE)
  set(probe_said "the kernel refuses 32-bit programs (${probe_result})")
endif()

# The emulated way's launcher tree, and the command that refuses i386 system
# calls, are built on every machine: the tests run the emulated way under it.
find_program(VELMORA_QEMU_I386 qemu-i386)
if(NOT VELMORA_QEMU_I386)
  message(FATAL_ERROR "qemu-i386 is missing (tools/setup.sh installs qemu-user)")
endif()
set(tree ${CMAKE_BINARY_DIR}/wine32-emulated)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/wine32/make-emulated-wine.sh ${tree}
                RESULT_VARIABLE made ERROR_VARIABLE made_error OUTPUT_QUIET)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "the emulated Wine launcher could not be built: ${made_error}")
endif()
set(VELMORA_EMULATED_WINE_LOADER ${tree}/lib/wine/wine64)
set(VELMORA_WITHOUT_I386_SYSCALLS ${probe}/without-i386-syscalls)
execute_process(COMMAND cc -O2 -o ${VELMORA_WITHOUT_I386_SYSCALLS}
                        ${PROJECT_SOURCE_DIR}/tools/wine32/without-i386-syscalls.c
                COMMAND_ERROR_IS_FATAL ANY)

if(way STREQUAL "native" OR (way STREQUAL "auto" AND runs_32_bit))
  if(NOT runs_32_bit)
    message(FATAL_ERROR "VELMORA_WINE32_WAY=native, but ${probe_said}")
  endif()
  set(VELMORA_WINE_LOADER /usr/lib/wine/wine)
  set(VELMORA_WINE32_EMULATED FALSE)
  set(how "natively")
else()
  set(VELMORA_WINE_LOADER ${VELMORA_EMULATED_WINE_LOADER})
  set(VELMORA_WINE32_EMULATED TRUE)
  set(how "emulated, each 32-bit process under qemu-i386")
endif()
message(STATUS "32-bit Windows programs run under Wine ${how} (way ${way}: ${probe_said})")
