# A toolchain file of the kind host developers use for mingw-w64: the
# project's own, with packages too confined to the toolchain's root, so that
# CMAKE_PREFIX_PATH finds no package outside it and the package is named by
# VelmoraSound_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/mingw-x86_64.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
