# What `cmake --install` lays out for a host developer, for either toolchain:
#   bin/      VelmoraSound.dll (and SimulatedCoreAudio.dll, vsmix.exe)
#   lib/      the import libraries (VELMORA_IMPORT_LIBRARIES), the CMake package
#             in lib/cmake/VelmoraSound/ and lib/pkgconfig/VelmoraSound.pc
#   include/  VelmoraSound.h (and SimulatedCoreAudio/service_control.h)
#   share/VelmoraSound/  the module definition (names and ordinals; with
#             mingw-w64, the bitness's own, from which `dlltool -k -d` makes the
#             import library again, VELMORA_SHIPPED_DEF), the
#             simulated COM server's manifest, the card files (vsmix/CMakeLists.txt)
#             and the host's manual, docs/, whose links to ../cards/ hold there
#             as they do in the sources. The sources' README and the project's
#             own measurements (performance.md) speak of the source tree, and
#             stay there; a release archive adds a README of its own.
include(CMakePackageConfigHelpers)

install(PROGRAMS $<TARGET_FILE:VelmoraSound> DESTINATION bin)
install(FILES ${VELMORA_IMPORT_LIBRARIES} DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/VelmoraSound.h DESTINATION include)
install(FILES ${VELMORA_SHIPPED_DEF} DESTINATION share/VelmoraSound RENAME VelmoraSound.def)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/VelmoraSound/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.svg"
        PATTERN "performance.md" EXCLUDE PATTERN "opening-cost.svg" EXCLUDE)

set(package_files ${CMAKE_BINARY_DIR}/package)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelmoraSoundConfig.cmake.in
                              ${package_files}/VelmoraSoundConfig.cmake
                              INSTALL_DESTINATION lib/cmake/VelmoraSound)
# The version file also refuses a consumer of the other bitness.
write_basic_package_version_file(${package_files}/VelmoraSoundConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${package_files}/VelmoraSoundConfig.cmake
              ${package_files}/VelmoraSoundConfigVersion.cmake
        DESTINATION lib/cmake/VelmoraSound)
configure_file(${PROJECT_SOURCE_DIR}/cmake/VelmoraSound.pc.in ${package_files}/VelmoraSound.pc
               @ONLY)
install(FILES ${package_files}/VelmoraSound.pc DESTINATION lib/pkgconfig)

# The simulated service for a host's own tests: its control header includes
# only standard headers.
if(TARGET SimulatedCoreAudio)
  install(PROGRAMS $<TARGET_FILE:SimulatedCoreAudio> DESTINATION bin)
  install(FILES $<TARGET_LINKER_FILE:SimulatedCoreAudio> DESTINATION lib)
  install(FILES ${PROJECT_SOURCE_DIR}/simulated/service_control.h
          DESTINATION include/SimulatedCoreAudio)
  install(FILES ${PROJECT_SOURCE_DIR}/simulated/com_server/SimulatedCoreAudio.manifest
          DESTINATION share/VelmoraSound)
endif()
