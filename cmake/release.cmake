# The release archives, from the top-level project with VELMORA_RELEASE on
# (`cmake --workflow --preset release`):
#   - the 32-bit and the 64-bit Windows builds, each a build of its own
#     (ExternalProject) in Release, without tests, installed into stage/;
#   - dist/VelmoraSound-<version>-windows-x86.zip and -x64.zip, and
#     dist/SHA256SUMS (tools/release/make-archives.py);
#   - the tests: each archive's contents, then each archive unpacked into a
#     fresh folder and used from there alone, as a host developer would.
#
# Every file carries the last commit's time (SOURCE_DATE_EPOCH when the
# environment gives it), so two builds of one commit give the same bytes
# wherever their folders are.
include(ExternalProject)
find_package(Python3 3.8 REQUIRED COMPONENTS Interpreter)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(release_epoch $ENV{SOURCE_DATE_EPOCH})
  set(release_epoch_from "SOURCE_DATE_EPOCH")
else()
  find_package(Git REQUIRED)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_VARIABLE git_error)
  if(NOT git_result EQUAL 0)
    message(FATAL_ERROR "The release takes its files' time from the last commit, and git "
                        "gives none (${git_error}); set SOURCE_DATE_EPOCH outside a clone.")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
                  OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  # A new commit configures again, for its own time.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
  set(release_epoch_from "the last commit")
endif()
if(NOT release_epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${release_epoch}': seconds since 1970")
endif()
message(STATUS "Release ${PROJECT_VERSION}, files dated ${release_epoch} (${release_epoch_from})")

set(VELMORA_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where the release archives go")
set(release_stage ${CMAKE_BINARY_DIR}/stage)
set(release_archives)
set(release_stages)
set(previous_build)
foreach(architecture x86 x64)
  if(architecture STREQUAL "x86")
    set(toolchain_x86 ${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake)
  else()
    set(toolchain_x64 ${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake)
  endif()
  set(name windows-${architecture})
  # One build after the other: each uses every core.
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${name}
    PREFIX ${CMAKE_BINARY_DIR}/external/${name}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain_${architecture}} -DCMAKE_BUILD_TYPE=Release
               -DVELMORA_WERROR=ON -DVELMORA_TESTS=OFF
               -DVELMORA_SOURCE_DATE_EPOCH=${release_epoch}
    INSTALL_COMMAND ${CMAKE_COMMAND} -E rm -rf ${release_stage}/${name}
            COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --prefix ${release_stage}/${name}
    BUILD_ALWAYS ON
    DEPENDS ${previous_build}
    USES_TERMINAL_BUILD ON)
  set(previous_build ${name})
  list(APPEND release_stages ${name}=${release_stage}/${name})
  set(archive_${architecture} ${VELMORA_DIST_DIR}/VelmoraSound-${PROJECT_VERSION}-${name}.zip)
  list(APPEND release_archives ${archive_${architecture}})
endforeach()

add_custom_target(release_archives ALL
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/release/make-archives.py
          --version ${PROJECT_VERSION} --epoch ${release_epoch} --dist ${VELMORA_DIST_DIR}
          --file README.md=${PROJECT_SOURCE_DIR}/tools/release/archive-README.md
          --file LICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          --file CHANGELOG.md=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${release_stages}
  BYPRODUCTS ${release_archives} ${VELMORA_DIST_DIR}/SHA256SUMS
  COMMENT "The release archives and their checksums in ${VELMORA_DIST_DIR}"
  VERBATIM)
add_dependencies(release_archives windows-x86 windows-x64)

# The tests: each archive unpacked into a folder of its own, and used from there.
enable_testing()
include(${PROJECT_SOURCE_DIR}/cmake/wine-environment.cmake)
find_program(VELMORA_CLANG NAMES clang clang-14 REQUIRED)
find_program(VELMORA_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(VELMORA_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(check ${PROJECT_SOURCE_DIR}/tests/package/check-package.sh)
set(host_checks find_package_host find_package_simulated_host pkg_config_host visual_cpp_host
                def_host vsmix)
foreach(architecture x86 x64)
  set(name windows-${architecture})
  set(tests ${CMAKE_BINARY_DIR}/tests/${name})
  set(root ${tests}/unpacked)
  if(architecture STREQUAL "x86")
    set(bits 32)
    set(triplet i686-w64-mingw32)
    set(visual_cpp_target i686-pc-windows-msvc)
    set(llvm_machine i386)
    set(kill_at -k)
  else()
    set(bits 64)
    set(triplet x86_64-w64-mingw32)
    set(visual_cpp_target x86_64-pc-windows-msvc)
    set(llvm_machine i386:x86-64)
    set(kill_at)
  endif()
  math(EXPR pointer_size "${bits} / 8")
  find_program(mingw_cc_${architecture} ${triplet}-gcc REQUIRED)
  find_program(mingw_dlltool_${architecture} ${triplet}-dlltool REQUIRED)
  velmora_wine_setup(BITS ${bits} DIRECTORY ${tests} FIXTURE wine_${architecture})
  set(environment ${VELMORA_WINE_ENVIRONMENT})
  execute_process(COMMAND ${VELMORA_LLVM_DLLTOOL} -m ${llvm_machine} ${kill_at}
                          -d ${PROJECT_SOURCE_DIR}/tests/windows/kernel32-${architecture}.def
                          -l ${tests}/kernel32.lib
                  COMMAND_ERROR_IS_FATAL ANY)

  # What the archive holds and how: every file of the install layout and the
  # archive's own, in order, dated from the commit, with no build path, clock
  # or host name inside; then unpacked, the way a host developer unpacks it.
  add_test(NAME ${name}_archive_contents
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/release/check-archive.py
                   ${archive_${architecture}} --epoch ${release_epoch}
                   --layout ${PROJECT_SOURCE_DIR}/tests/package/layout.txt
                   --root-files README.md LICENSE CHANGELOG.md
                   --compare README.md=${PROJECT_SOURCE_DIR}/tools/release/archive-README.md
                   --compare LICENSE=${PROJECT_SOURCE_DIR}/LICENSE
                   --compare CHANGELOG.md=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                   --compare include/VelmoraSound.h=${PROJECT_SOURCE_DIR}/include/VelmoraSound.h
                   --forbid ${PROJECT_SOURCE_DIR} --forbid ${CMAKE_BINARY_DIR})
  add_test(NAME ${name}_archive_unpack COMMAND ${check} unpack ${archive_${architecture}} ${root})
  set_tests_properties(${name}_archive_unpack PROPERTIES FIXTURES_SETUP ${name}_unpacked)

  add_test(NAME ${name}_archive_config_version
           COMMAND ${CMAKE_COMMAND} -DPREFIX=${root}/prefix -DPOINTER_SIZE=${pointer_size}
                   -P ${PROJECT_SOURCE_DIR}/tests/package/check-config-version.cmake)
  add_test(NAME ${name}_archive_import_library
           COMMAND ${check} import-library ${CMAKE_COMMAND} ${root}
                   ${PROJECT_SOURCE_DIR}/tests/package/import-library ${CMAKE_GENERATOR})
  # With a toolchain file of the common kind, which confines packages to its
  # root: the package named by VelmoraSound_DIR, as the archive's README says.
  add_test(NAME ${name}_archive_find_package_build
           COMMAND ${check} find-package ${CMAKE_COMMAND} ${root}
                   ${PROJECT_SOURCE_DIR}/tests/package/host
                   ${PROJECT_SOURCE_DIR}/tests/package/toolchains/${triplet}.cmake
                   ${CMAKE_GENERATOR} dir)
  # Every file, folder and heading the archive's documents name is in it.
  add_test(NAME ${name}_archive_documents
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/release/check-documents.py
                   ${root}/prefix --source-tree ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name}_archive_config_version ${name}_archive_import_library
                       ${name}_archive_find_package_build ${name}_archive_documents PROPERTIES
                       FIXTURES_REQUIRED ${name}_unpacked)
  set_tests_properties(${name}_archive_find_package_build PROPERTIES
                       FIXTURES_SETUP ${name}_find_package)

  # Run under Wine, each from the folder it was built in or unpacked to.
  add_test(NAME ${name}_archive_find_package_host
           COMMAND ${VELMORA_WINE_RUN} ${check} run ${root}/find-package host.exe)
  add_test(NAME ${name}_archive_find_package_simulated_host
           COMMAND ${VELMORA_WINE_RUN} ${check} run ${root}/find-package simulated_host.exe)
  set_tests_properties(${name}_archive_find_package_host
                       ${name}_archive_find_package_simulated_host PROPERTIES
                       FIXTURES_REQUIRED ${name}_find_package)
  add_test(NAME ${name}_archive_pkg_config_host
           COMMAND ${VELMORA_WINE_RUN} ${check} pkg-config ${root} ${mingw_cc_${architecture}}
                   ${PROJECT_SOURCE_DIR}/tests/package/host/host.c)
  add_test(NAME ${name}_archive_visual_cpp_host
           COMMAND ${VELMORA_WINE_RUN} ${check} visual-cpp ${root} ${VELMORA_CLANG} ${visual_cpp_target}
                   ${VELMORA_LLD_LINK} ${tests}/kernel32.lib
                   ${PROJECT_SOURCE_DIR}/tests/windows/host_visual_cpp.c)
  add_test(NAME ${name}_archive_def_host
           COMMAND ${VELMORA_WINE_RUN} ${check} def ${root} ${mingw_dlltool_${architecture}}
                   ${mingw_cc_${architecture}} ${PROJECT_SOURCE_DIR}/tests/package/host/host.c)
  add_test(NAME ${name}_archive_vsmix COMMAND ${VELMORA_WINE_RUN} ${check} vsmix ${root} ${PROJECT_VERSION})
  foreach(check_name IN LISTS host_checks)
    set_tests_properties(${name}_archive_${check_name} PROPERTIES
                         FIXTURES_REQUIRED "${name}_unpacked;wine_${architecture}"
                         ENVIRONMENT "${environment}" RESOURCE_GROUPS wine:1)
  endforeach()
  set_tests_properties(${name}_archive_find_package_host ${name}_archive_find_package_simulated_host
                       PROPERTIES FIXTURES_REQUIRED
                       "${name}_unpacked;${name}_find_package;wine_${architecture}")
endforeach()
