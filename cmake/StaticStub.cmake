# The Linux stub as it is shipped: linked statically against musl's C
# library (Debian: musl-tools) and stripped, so a self-extracting file made
# here starts on any x86-64 Linux from 3.2 on, whatever C library that
# machine has. The same core and host layer, compiled against musl's headers
# (libstdc++'s headers serve for the few C++ ones: nothing of the C++
# library is linked); the expanders' fast paths and the CRC for speed, the
# rest for size.
# Defines VELDORAX_STATIC_STUB (the file) when it can be built.
set(MUSL_LIBRARY_DIR /usr/lib/x86_64-linux-musl)
set(MUSL_INCLUDE_DIR /usr/include/x86_64-linux-musl)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64"
   OR NOT EXISTS ${MUSL_LIBRARY_DIR}/libc.a OR NOT EXISTS ${MUSL_INCLUDE_DIR}/stdio.h)
  message(STATUS "Static stub: not built (needs g++ on x86-64 and musl, e.g. from musl-tools)")
  return()
endif()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE GCC_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE GCC_LIBRARY OUTPUT_STRIP_TRAILING_WHITESPACE)
set(STATIC_STUB_INCLUDES)
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(dir MATCHES "/c\\+\\+/")
    list(APPEND STATIC_STUB_INCLUDES -isystem${dir})
  endif()
endforeach()

set(STATIC_STUB_FLAGS
  -Wall -Wextra -Wshadow -DNDEBUG
  -nostdinc ${STATIC_STUB_INCLUDES} -isystem${MUSL_INCLUDE_DIR} -isystem${GCC_INCLUDE_DIR}
  # libstdc++'s configuration asks glibc's version; musl has none.
  "-D__GLIBC_PREREQ(major,minor)=0"
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-stack-protector -fno-pie -ffunction-sections -fdata-sections)
if(VELDORAX_WERROR)
  list(APPEND STATIC_STUB_FLAGS -Werror)
endif()

# The fast paths and what they lean on run nearly all of an extraction; the
# resumable machines only its edges.
file(GLOB STATIC_STUB_FAST_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/expanders/*_fast.cpp ${PROJECT_SOURCE_DIR}/expanders/adaptive_recycling*.cpp)
list(APPEND STATIC_STUB_FAST_SOURCES ${PROJECT_SOURCE_DIR}/driver/crc16.cpp
  ${PROJECT_SOURCE_DIR}/expanders/run_length_expander.cpp ${PROJECT_SOURCE_DIR}/expanders/string_out.cpp
  ${PROJECT_SOURCE_DIR}/expanders/feeding_engine.cpp)
set(STATIC_STUB_SMALL_SOURCES ${CORE_SOURCES} ${PLATFORM_SOURCES}
  ${PROJECT_SOURCE_DIR}/platform/dos_services.cpp ${PROJECT_SOURCE_DIR}/programs/posix_main.cpp
  ${PROJECT_SOURCE_DIR}/programs/static_allocator.cpp)
list(REMOVE_ITEM STATIC_STUB_SMALL_SOURCES ${STATIC_STUB_FAST_SOURCES})

# Object libraries whose options replace the directory's (sanitizers among
# them, which a static stub cannot carry).
foreach(part fast small)
  string(TOUPPER ${part} PART)
  add_library(veldorax_static_${part} OBJECT ${STATIC_STUB_${PART}_SOURCES})
  target_include_directories(veldorax_static_${part} PRIVATE ${PROJECT_SOURCE_DIR})
  set(level -Os)
  if(part STREQUAL "fast")
    set(level -O2)
  endif()
  set_target_properties(veldorax_static_${part} PROPERTIES COMPILE_OPTIONS "${STATIC_STUB_FLAGS};${level}")
endforeach()

set(VELDORAX_STATIC_STUB ${PROJECT_BINARY_DIR}/veldorax-static)
add_custom_command(
  OUTPUT ${VELDORAX_STATIC_STUB}
  COMMAND ${CMAKE_CXX_COMPILER} -static -nostdlib -no-pie -s -Wl,--gc-sections -Wl,--build-id=none
          -Wl,-z,noseparate-code -Wl,-z,norelro -Wl,-z,noexecstack -o ${VELDORAX_STATIC_STUB}
          ${MUSL_LIBRARY_DIR}/crt1.o ${MUSL_LIBRARY_DIR}/crti.o
          $<TARGET_OBJECTS:veldorax_static_fast> $<TARGET_OBJECTS:veldorax_static_small>
          ${MUSL_LIBRARY_DIR}/libc.a ${GCC_LIBRARY} ${MUSL_LIBRARY_DIR}/crtn.o
  COMMAND stubconfig ${VELDORAX_STATIC_STUB} VELDORAX.EXE
  DEPENDS veldorax_static_fast veldorax_static_small stubconfig
          $<TARGET_OBJECTS:veldorax_static_fast> $<TARGET_OBJECTS:veldorax_static_small>
  COMMAND_EXPAND_LISTS
  VERBATIM)
add_custom_target(veldorax_static ALL DEPENDS ${VELDORAX_STATIC_STUB})
