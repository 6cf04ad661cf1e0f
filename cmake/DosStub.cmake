# The DOS stub: the same core compiled for a 386 in real or virtual 8086
# mode (gcc -m16) with the DOS platform layer, linked into an MZ .EXE beside
# vxpack. Built where the compiler can target it (Debian: g++-multilib).
include(CheckCXXSourceCompiles)

set(VELDORAX_DOS_COMPILE_FLAGS
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -Os
  -fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables
  -ffunction-sections -fdata-sections -mpreferred-stack-boundary=2
  # gcc -m16 writes string instructions with 16-bit SI, DI and CX, which
  # wrap within 64 KiB: block moves go through our memcpy and memset.
  -mstringop-strategy=libcall)

# A failed check is asked again at every configuration: g++-multilib may
# have been installed since.
if(NOT VELDORAX_CAN_TARGET_DOS)
  unset(VELDORAX_CAN_TARGET_DOS CACHE)
endif()
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386 -ffreestanding")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles("#include <cstdint>\nstd::uint32_t f(std::uint32_t x) { return x; }"
  VELDORAX_CAN_TARGET_DOS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)

if(NOT VELDORAX_CAN_TARGET_DOS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "DOS stub: not built (needs g++ with -m16, e.g. from g++-multilib)")
  add_custom_target(veldorax_dos
    COMMAND ${CMAKE_COMMAND} -E echo "The DOS stub cannot be built here: it needs g++ with -m16 (Debian: g++-multilib)."
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

enable_language(ASM)
file(GLOB DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/dos/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/dos/*.S)
set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/veldorax.ld)
set(DOS_ADDRESSING_CHECK ${PROJECT_SOURCE_DIR}/scripts/check_dos_addressing.sh)

# The DOS stub as target name, its MZ file at exe (the linked ELF file is
# name_elf); further arguments are compile definitions.
function(add_dos_stub name exe)
  set(target ${name}_elf)
  add_executable(${target}
    ${CORE_SOURCES}
    ${PROJECT_SOURCE_DIR}/platform/dos_services.cpp
    ${DOS_PLATFORM_SOURCES}
    ${PROJECT_SOURCE_DIR}/programs/dos_main.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE VELDORAX_PLAIN_EXPANDERS ${ARGN})
  # Replaces the host's options (sanitizers among them), which cannot run here.
  set_target_properties(${target} PROPERTIES
    COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow;${VELDORAX_DOS_COMPILE_FLAGS}"
    LINK_OPTIONS "-m16;-nostdlib;-static;-no-pie;-Wl,-T,${DOS_LINKER_SCRIPT};-Wl,--gc-sections;-Wl,--build-id=none;-Wl,--no-warn-rwx-segments"
    LINK_DEPENDS ${DOS_LINKER_SCRIPT}
    OUTPUT_NAME ${name}.elf
    SUFFIX "")
  if(VELDORAX_WERROR)
    set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
  endif()
  add_dependencies(${target} stubconfig)
  # The addressing check is a step of its own, so that editing the script
  # reruns it; the MZ file is made only from code that passed it.
  set(checked ${CMAKE_CURRENT_BINARY_DIR}/${target}.addressing-checked)
  add_custom_command(OUTPUT ${checked}
    COMMAND bash ${DOS_ADDRESSING_CHECK} $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_COMMAND} -E touch ${checked}
    DEPENDS ${target} ${DOS_ADDRESSING_CHECK}
    VERBATIM)
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${exe}
    COMMAND stubconfig ${exe} VELDORAX.EXE
    DEPENDS ${checked} ${target} stubconfig
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${exe})
endfunction()

set(VELDORAX_DOS_STUB ${PROJECT_BINARY_DIR}/VELDORAX.EXE)
add_dos_stub(veldorax_dos ${VELDORAX_DOS_STUB})

# The test build's stub that reports its data segment and blocks at exit.
if(VELDORAX_TESTS)
  set(VELDORAX_DOS_REPORT_STUB ${PROJECT_BINARY_DIR}/VXREPORT.EXE)
  add_dos_stub(veldorax_dos_report ${VELDORAX_DOS_REPORT_STUB} VELDORAX_DOS_MEMORY_REPORT)
endif()
