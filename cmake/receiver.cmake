# The parts of a cross build for the receiver (included when cross-compiling):
# the sysroot of unpacked mipsel libraries, the qemu wrapper every program of
# the build runs through, the stand-in libtap.so and the way the plug-in is
# linked for the firmware.

# The PC's own build, whose tools (mkdemo, tsmod, mkufnt, Trimwell, ...) the
# tests of a cross build run natively.
set(MORVANTIDE_HOST_BIN_DIR ${CMAKE_SOURCE_DIR}/build/bin CACHE PATH
    "bin folder of a native build of this tree (tools run by the tests)")

if(NOT MORVANTIDE_PLUGIN_ONLY)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/mipsel-sysroot ${MORVANTIDE_SYSROOT}
                  RESULT_VARIABLE sysroot_result)
  if(NOT sysroot_result EQUAL 0)
    message(FATAL_ERROR "scripts/mipsel-sysroot ${MORVANTIDE_SYSROOT} failed")
  endif()
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${MORVANTIDE_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      "${MORVANTIDE_SYSROOT}/usr/lib/mipsel-linux-gnu/pkgconfig:${MORVANTIDE_SYSROOT}/usr/share/pkgconfig")
endif()

# qemu-run PROGRAM ARGS...: a mipsel program of this build on the PC, in the
# sysroot's C and C++ runtime, with the stand-in libtap.so of this build. A
# program started by a mipsel program is run by the PC's kernel directly, so
# the PC's shell, busybox and ffmpeg serve them as on the PC; a mipsel program
# that the tests start (boxsim) goes through its own wrapper (bin/boxsim-qemu).
find_program(MORVANTIDE_QEMU qemu-mipsel REQUIRED)
file(WRITE ${CMAKE_BINARY_DIR}/qemu-run.tmp
"#!/bin/sh
# Runs a mipsel program of this build on the PC (written by cmake/receiver.cmake).
exec \"${MORVANTIDE_QEMU}\" -L \"${MORVANTIDE_SYSROOT}\" -E LD_LIBRARY_PATH=\"${CMAKE_BINARY_DIR}\" \"$@\"
")
file(COPY_FILE ${CMAKE_BINARY_DIR}/qemu-run.tmp ${CMAKE_BINARY_DIR}/qemu-run ONLY_IF_DIFFERENT)
file(REMOVE ${CMAKE_BINARY_DIR}/qemu-run.tmp)
file(CHMOD ${CMAKE_BINARY_DIR}/qemu-run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The stand-in libtap.so, generated from platform/tap.h. The firmware brings
# the real one; the plug-in names it as needed, as on the box.
set(LIBTAP_SRC ${CMAKE_BINARY_DIR}/libtap_standin.cpp)
add_custom_command(OUTPUT ${LIBTAP_SRC}
  COMMAND ${CMAKE_COMMAND} -DTAP_H=${CMAKE_SOURCE_DIR}/platform/tap.h -DOUT=${LIBTAP_SRC}
          -P ${CMAKE_SOURCE_DIR}/sim/libtap/gen-standin.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/tap.h ${CMAKE_SOURCE_DIR}/sim/libtap/gen-standin.cmake
  COMMENT "Generating the stand-in libtap.so from platform/tap.h")
add_library(libtap SHARED ${LIBTAP_SRC})
target_compile_options(libtap PRIVATE -Wno-unused-parameter)
set_target_properties(libtap PROPERTIES OUTPUT_NAME tap LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                      NO_SONAME ON)
target_link_options(libtap PRIVATE -Wl,-soname,libtap.so)

# The plug-in as the firmware loads it: MIPS32 release 1 code (the toolchain's
# flags), the C library's functions bound from the firmware's process at load
# time (no libc.so.6 or other glibc name needed, no glibc symbol versions),
# libgcc linked in, no C++ runtime, libtap.so as its one needed library.
function(morvantide_receiver_plugin target)
  add_dependencies(${target} libtap)
  # The receiver finds libtap.so where its firmware keeps it, never in a
  # folder of the build.
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON)
  target_link_options(${target} PRIVATE -nostdlib -Wl,--no-as-needed)
  target_link_libraries(${target} PRIVATE $<TARGET_FILE:libtap> -lgcc)
endfunction()

# Tests start boxsim as a program of their own; the PC's kernel cannot run a
# mipsel file, so they start this wrapper instead.
if(NOT MORVANTIDE_PLUGIN_ONLY)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  file(WRITE ${CMAKE_BINARY_DIR}/bin/boxsim-qemu
"#!/bin/sh
# The mipsel boxsim of this build on the PC (written by cmake/receiver.cmake).
exec \"${CMAKE_BINARY_DIR}/qemu-run\" \"${CMAKE_BINARY_DIR}/bin/boxsim\" \"$@\"
")
  file(CHMOD ${CMAKE_BINARY_DIR}/bin/boxsim-qemu PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
