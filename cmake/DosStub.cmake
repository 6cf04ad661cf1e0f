# The DOS stub: the same core compiled for a 386 in real mode (gcc -m16) with
# the DOS platform layer, linked into an MZ .EXE beside vxpack. Built where
# the compiler can target it (Debian: g++-multilib).
include(CheckCXXSourceCompiles)

set(VELDORAX_DOS_COMPILE_FLAGS
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -Os
  -fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables
  -ffunction-sections -fdata-sections -mpreferred-stack-boundary=2
  # gcc -m16 writes string instructions with 16-bit SI, DI and CX, which
  # wrap within 64 KiB: block moves go through our memcpy and memset.
  -mstringop-strategy=libcall)

set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386 -ffreestanding")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles("#include <cstdint>\nstd::uint32_t f(std::uint32_t x) { return x; }"
  VELDORAX_CAN_TARGET_DOS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)

if(NOT VELDORAX_CAN_TARGET_DOS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "DOS stub: not built (needs g++ with -m16, e.g. from g++-multilib)")
  return()
endif()

enable_language(ASM)
file(GLOB DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/dos/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/dos/*.S)
set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/veldorax.ld)

add_executable(veldorax_dos
  ${CORE_SOURCES}
  ${PROJECT_SOURCE_DIR}/platform/dos_services.cpp
  ${DOS_PLATFORM_SOURCES}
  ${PROJECT_SOURCE_DIR}/programs/dos_main.cpp)
target_include_directories(veldorax_dos PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(veldorax_dos PRIVATE VELDORAX_PLAIN_EXPANDERS)
# Replaces the host's options (sanitizers among them), which cannot run here.
set_target_properties(veldorax_dos PROPERTIES
  COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow;${VELDORAX_DOS_COMPILE_FLAGS}"
  LINK_OPTIONS "-m16;-nostdlib;-static;-no-pie;-Wl,-T,${DOS_LINKER_SCRIPT};-Wl,--gc-sections;-Wl,--build-id=none;-Wl,--no-warn-rwx-segments"
  LINK_DEPENDS ${DOS_LINKER_SCRIPT}
  OUTPUT_NAME veldorax_dos.elf
  SUFFIX "")
if(VELDORAX_WERROR)
  set_property(TARGET veldorax_dos APPEND PROPERTY COMPILE_OPTIONS -Werror)
endif()

set(VELDORAX_DOS_STUB ${PROJECT_BINARY_DIR}/VELDORAX.EXE)
add_dependencies(veldorax_dos stubconfig)
add_custom_command(TARGET veldorax_dos POST_BUILD
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_dos_addressing.sh $<TARGET_FILE:veldorax_dos>
  COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:veldorax_dos> ${VELDORAX_DOS_STUB}
  COMMAND stubconfig ${VELDORAX_DOS_STUB} VELDORAX.EXE
  BYPRODUCTS ${VELDORAX_DOS_STUB}
  VERBATIM)
