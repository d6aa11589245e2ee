# The real DLL, built from the same sources against the SDK headers that
# mingw-w64 ships, with its import libraries and its tests under Wine.

# The version resource takes the version from the public header.
enable_language(RC)

# A release build (the archives) gives VELMORA_SOURCE_DATE_EPOCH, the last
# commit's time: every link writes it as the PE timestamp (the linker reads
# SOURCE_DATE_EPOCH), strips the symbols (the linker's checksum then covers
# the file as shipped), and no build path lands in any file.
set(VELMORA_SOURCE_DATE_EPOCH "" CACHE STRING
    "Seconds since 1970 that the built files carry in place of the clock (release builds)")
if(NOT VELMORA_SOURCE_DATE_EPOCH STREQUAL "" AND NOT MSVC)
  if(NOT VELMORA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "VELMORA_SOURCE_DATE_EPOCH is '${VELMORA_SOURCE_DATE_EPOCH}': seconds since 1970")
  endif()
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
  add_link_options(-s)
  foreach(language C CXX)
    set(CMAKE_${language}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env
                                          SOURCE_DATE_EPOCH=${VELMORA_SOURCE_DATE_EPOCH})
  endforeach()
endif()
set(VELMORA_VERSION_RESOURCE ${PROJECT_SOURCE_DIR}/src/VelmoraSound.rc)
# The resource compiler tells no dependencies: the version resources name theirs.
set(VELMORA_VERSION_RESOURCE_DEPENDS ${PROJECT_SOURCE_DIR}/src/version_info.rc
                                     ${PROJECT_SOURCE_DIR}/include/VelmoraSound.h)
set_source_files_properties(${VELMORA_VERSION_RESOURCE}
                            ${PROJECT_SOURCE_DIR}/simulated/com_server/SimulatedCoreAudio.rc
                            PROPERTIES OBJECT_DEPENDS "${VELMORA_VERSION_RESOURCE_DEPENDS}")
# Each shipped DLL carries the version's major and minor numbers in its PE
# header too (CMake writes a target's VERSION there), where tools that read no
# resource look. (An executable given a VERSION would be named vsmix.exe-1.1.)
set(VELMORA_IMAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

# Gives a test program the simulated COM server's manifest as its own resource
# (id 1, type RT_MANIFEST), so that COM routes the device enumerator to the
# server beside it.
function(velmora_embed_simulated_manifest target)
  set(manifest ${PROJECT_SOURCE_DIR}/simulated/com_server/SimulatedCoreAudio.manifest)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc)
  file(WRITE ${resource} "1 24 \"${manifest}\"\n")
  set_property(SOURCE ${resource} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${resource})
endfunction()

# The DLL's names without decoration, for x86-64 and for Visual C++ (whose
# linker matches them to the decorated stdcall symbols by itself).

# The definitions derived below are written at configure time; a change to the
# module definition configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${PROJECT_SOURCE_DIR}/include/VelmoraSound.def)
file(READ ${PROJECT_SOURCE_DIR}/include/VelmoraSound.def VELMORA_DEFINITION)
string(REGEX REPLACE "=[A-Za-z0-9_]+@[0-9]+" "" VELMORA_UNDECORATED_DEFINITION "${VELMORA_DEFINITION}")
file(WRITE ${CMAKE_BINARY_DIR}/VelmoraSound-undecorated.def "${VELMORA_UNDECORATED_DEFINITION}")

if(MSVC)
  # Visual C++ writes VelmoraSound.lib itself; the C++ runtime is linked in.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  add_library(VelmoraSound SHARED ${VELMORA_SOURCES} ${VELMORA_VERSION_RESOURCE}
                                  ${CMAKE_BINARY_DIR}/VelmoraSound-undecorated.def)
  set_target_properties(VelmoraSound PROPERTIES VERSION ${VELMORA_IMAGE_VERSION})
  target_include_directories(VelmoraSound PRIVATE include src)
  target_link_libraries(VelmoraSound PRIVATE ole32 oleaut32)
  add_custom_target(VelmoraSoundImportLibraries)
  set(VELMORA_IMPORT_LIBRARIES $<TARGET_LINKER_FILE:VelmoraSound>)
  set(VELMORA_SHIPPED_DEF ${PROJECT_SOURCE_DIR}/include/VelmoraSound.def)
  include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)
  if(VELMORA_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
  endif()
  return()
endif()

string(REGEX REPLACE "g\\+\\+(-posix|-win32)?$" "dlltool" VELMORA_DLLTOOL "${CMAKE_CXX_COMPILER}")
find_program(VELMORA_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # SSE arithmetic: x87 extended precision would change truncated percentages.
  add_compile_options(-msse2 -mfpmath=sse)
  set(VELMORA_LINK_DEF ${PROJECT_SOURCE_DIR}/include/VelmoraSound.def)
  # Hosts compiled from the header refer to the decorated stdcall names
  # (_imp__GetMasterVolume@4); the import libraries map them to the DLL's
  # undecorated ones.
  string(REGEX REPLACE "([A-Za-z0-9_]+)=[A-Za-z0-9_]+(@[0-9]+)" "\\1\\2" VELMORA_IMPORT_DEFINITION
                       "${VELMORA_DEFINITION}")
  set(VELMORA_KILL_AT --kill-at)
  set(VELMORA_LLVM_MACHINE i386)
  set(VELMORA_LLVM_KILL_AT -k)
else()
  # x86-64 has no decoration: the same names and ordinals without @N.
  set(VELMORA_IMPORT_DEFINITION "${VELMORA_UNDECORATED_DEFINITION}")
  set(VELMORA_LINK_DEF ${CMAKE_BINARY_DIR}/VelmoraSound-undecorated.def)
  set(VELMORA_KILL_AT "")
  set(VELMORA_LLVM_MACHINE i386:x86-64)
  set(VELMORA_LLVM_KILL_AT "")
endif()
set(VELMORA_IMPORT_DEF ${CMAKE_BINARY_DIR}/VelmoraSound-import.def)
file(WRITE ${VELMORA_IMPORT_DEF} "${VELMORA_IMPORT_DEFINITION}")

add_library(VelmoraSound SHARED ${VELMORA_SOURCES} ${VELMORA_VERSION_RESOURCE} ${VELMORA_LINK_DEF})
set_target_properties(VelmoraSound PROPERTIES PREFIX "" OUTPUT_NAME VelmoraSound
                                              VERSION ${VELMORA_IMAGE_VERSION}
                                              IMPORT_PREFIX "linker-" IMPORT_SUFFIX ".dll.a")
target_include_directories(VelmoraSound PRIVATE include src)
target_link_libraries(VelmoraSound PRIVATE ole32 oleaut32)
# Nothing beside the DLL but the system's own libraries.
target_link_options(VelmoraSound PRIVATE -static -static-libgcc -static-libstdc++)

# Import libraries for mingw hosts (libVelmoraSound.dll.a) and for Visual C++
# hosts (VelmoraSound.lib). dlltool names the library's members and symbols
# after the output path it is given, so it is given the bare file name.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/libVelmoraSound.dll.a ${CMAKE_BINARY_DIR}/VelmoraSound.lib
  COMMAND ${VELMORA_DLLTOOL} ${VELMORA_KILL_AT} --input-def ${VELMORA_IMPORT_DEF}
          --dllname VelmoraSound.dll --output-lib libVelmoraSound.dll.a
  COMMAND ${VELMORA_LLVM_DLLTOOL} -m ${VELMORA_LLVM_MACHINE} ${VELMORA_LLVM_KILL_AT}
          -d ${VELMORA_IMPORT_DEF} -D VelmoraSound.dll -l VelmoraSound.lib
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${VELMORA_IMPORT_DEF}
  COMMENT "Import libraries for VelmoraSound.dll")
add_custom_target(VelmoraSoundImportLibraries ALL
                  DEPENDS ${CMAKE_BINARY_DIR}/libVelmoraSound.dll.a ${CMAKE_BINARY_DIR}/VelmoraSound.lib)

# CLI11 and nlohmann-json are header-only: the build machine's copies are
# staged on their own so that no other header of the build machine is seen.
find_path(VELMORA_HEADER_LIBRARIES CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VELMORA_STAGED_HEADERS ${CMAKE_BINARY_DIR}/header-libraries)
file(COPY ${VELMORA_HEADER_LIBRARIES}/CLI ${VELMORA_HEADER_LIBRARIES}/nlohmann
     DESTINATION ${VELMORA_STAGED_HEADERS})

# The simulated Core Audio service as an in-process COM server. A host whose
# manifest names it for the device enumerator's class (registration-free COM)
# runs the DLL, unchanged, against simulated cards.
add_library(SimulatedCoreAudio SHARED
  simulated/world.cpp
  simulated/world_changes.cpp
  simulated/service_thread.cpp
  simulated/endpoint_objects.cpp
  simulated/topology_objects.cpp
  simulated/control_objects.cpp
  simulated/code_pages.cpp
  simulated/reference_cards.cpp
  simulated/topology_model.cpp
  simulated/card_reading.cpp
  simulated/card_describing.cpp
  simulated/card_text_conversion.cpp
  simulated/machine_card.cpp
  simulated/service_control.cpp
  simulated/com_server/com_server.cpp
  simulated/com_server/SimulatedCoreAudio.rc
)
set_target_properties(SimulatedCoreAudio PROPERTIES PREFIX "" IMPORT_PREFIX "lib"
                                                    VERSION ${VELMORA_IMAGE_VERSION})
target_compile_definitions(SimulatedCoreAudio PRIVATE VELMORA_SIMULATED_SERVICE_DLL)
target_include_directories(SimulatedCoreAudio PRIVATE include src simulated)
target_include_directories(SimulatedCoreAudio SYSTEM PRIVATE ${VELMORA_STAGED_HEADERS})
target_link_libraries(SimulatedCoreAudio PRIVATE ole32 oleaut32)
# DllGetClassObject and DllCanUnloadNow are exported without stdcall decoration.
target_link_options(SimulatedCoreAudio PRIVATE -static -static-libgcc -static-libstdc++
                    -Wl,--kill-at)

set(VELMORA_IMPORT_LIBRARIES ${CMAKE_BINARY_DIR}/libVelmoraSound.dll.a
                             ${CMAKE_BINARY_DIR}/VelmoraSound.lib)
# The definition the import libraries are made from: on x86 the header's
# decorated stdcall names, which `dlltool -k` maps to the DLL's undecorated ones.
set(VELMORA_SHIPPED_DEF ${VELMORA_IMPORT_DEF})
include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)

add_subdirectory(vsmix)

if(VELMORA_TESTS)
  add_subdirectory(tests/host_scenarios)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
