# The Windows stub: the same core over the Win32 layer, cross-compiled with
# MinGW-w64 (Debian: g++-mingw-w64-i686) as a project of its own
# (cmake/windows), put beside vxpack as VELDORAXW.EXE. Built where the cross
# compiler is installed.
find_program(VELDORAX_MINGW_CXX i686-w64-mingw32-g++)
if(NOT VELDORAX_MINGW_CXX)
  message(STATUS "Windows stub: not built (needs i686-w64-mingw32-g++, from g++-mingw-w64-i686)")
  return()
endif()

include(ExternalProject)
set(VELDORAX_WINDOWS_STUB ${PROJECT_BINARY_DIR}/VELDORAXW.EXE)
set(WINDOWS_STUB_BUILD ${PROJECT_BINARY_DIR}/windows-stub)
ExternalProject_Add(veldorax_windows_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/windows
  BINARY_DIR ${WINDOWS_STUB_BUILD}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.toolchain.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DVELDORAX_SOURCE=${PROJECT_SOURCE_DIR}
    -DVELDORAX_WERROR=${VELDORAX_WERROR}
  INSTALL_COMMAND ""
  # Its sources are ours: let its own build decide what is stale.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${WINDOWS_STUB_BUILD}/VELDORAXW.EXE)

add_custom_target(veldorax_windows ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${WINDOWS_STUB_BUILD}/VELDORAXW.EXE ${VELDORAX_WINDOWS_STUB}
  COMMAND stubconfig ${VELDORAX_WINDOWS_STUB} VELDORAX.EXE
  BYPRODUCTS ${VELDORAX_WINDOWS_STUB}
  VERBATIM)
add_dependencies(veldorax_windows veldorax_windows_build stubconfig)
