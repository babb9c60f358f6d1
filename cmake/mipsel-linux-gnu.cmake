# Cross build for the receiver: 32-bit little-endian MIPS Linux, with Debian's
# mipsel-linux-gnu toolchain. Programs of this build (tests, boxsim) run on the
# PC under qemu-mipsel; libraries the simulator needs (libpng, FreeType, zlib)
# come from Debian's mipsel packages unpacked into MORVANTIDE_SYSROOT by
# scripts/mipsel-sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

set(MORVANTIDE_CROSS_LIBC /usr/mipsel-linux-gnu)
if(NOT MORVANTIDE_SYSROOT)
  set(MORVANTIDE_SYSROOT ${CMAKE_BINARY_DIR}/sysroot)
endif()
set(MORVANTIDE_SYSROOT ${MORVANTIDE_SYSROOT} CACHE PATH "unpacked mipsel packages")

# The receiver's CPU is a MIPS32 release 1 core: no ext/ins/seb/seh/wsbh.
set(CMAKE_C_FLAGS_INIT "-march=mips32")
set(CMAKE_CXX_FLAGS_INIT "-march=mips32")

set(CMAKE_FIND_ROOT_PATH ${MORVANTIDE_CROSS_LIBC} ${MORVANTIDE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

# Indirect dependencies of the unpacked libraries (FreeType's brotli, bzip2).
set(_morvantide_libdirs
    "${MORVANTIDE_SYSROOT}/usr/lib/mipsel-linux-gnu:${MORVANTIDE_SYSROOT}/lib/mipsel-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_morvantide_libdirs}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_morvantide_libdirs}")

# Every program of this build runs through this wrapper (written at configure
# time by the top-level CMakeLists.txt): qemu-mipsel with the cross C library
# and the unpacked libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/qemu-run)
