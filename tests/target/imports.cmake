# What the cross-built plug-in takes from the receiver's C library (included by
# tests/target/CMakeLists.txt in a cross build). Four tests, label "target":
#   TargetImports.MatchTheList       the plug-in's C library imports (undefined,
#       non-weak dynamic symbols that libtap.so does not define) are exactly
#       tests/target/libc-imports.txt; a new or a dropped import fails, naming it
#   TargetImports.AreDefinedByUclibc every name of the list and every import is
#       defined by uClibc-ng, the receiver's C library, built for its CPU
#   TargetImports.ChecksReportWhatIsWrong  both checks, on doctored lists, name
#       the missing, the surplus and the glibc-only symbol
#   TargetImports.BindInAUclibcProcess  a program of uClibc (built against its
#       headers and libc.so, run by its loader under qemu-mipsel) loads the
#       plug-in with every symbol bound and runs its init entry; without
#       libtap.so it cannot
#
# uClibc: MORVANTIDE_UCLIBC_SYSROOT is the sysroot the tests read (lib/libc.so.*
# and, where separate, libpthread, libdl, libm, librt). Left at its default,
# ${CMAKE_BINARY_DIR}/uclibc/sysroot, the build makes it once with
# scripts/build-uclibc ${CMAKE_BINARY_DIR} (target uclibc_sysroot, part of
# "all"; a few minutes the first time, nothing after). Any other path is used
# as it is: make it beforehand with scripts/build-uclibc DIR, which gives
# DIR/uclibc/sysroot.
set(MORVANTIDE_UCLIBC_SYSROOT ${CMAKE_BINARY_DIR}/uclibc/sysroot CACHE PATH
    "sysroot of the receiver's C library (uClibc-ng) the import tests check against")

if(MORVANTIDE_UCLIBC_SYSROOT STREQUAL "${CMAKE_BINARY_DIR}/uclibc/sysroot")
  set(_uclibc_stamp ${MORVANTIDE_UCLIBC_SYSROOT}/.complete)
  add_custom_command(OUTPUT ${_uclibc_stamp}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-uclibc ${CMAKE_BINARY_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/build-uclibc ${CMAKE_SOURCE_DIR}/scripts/uclibc.config
    COMMENT "Building uClibc-ng for the receiver (once)" USES_TERMINAL)
  add_custom_target(uclibc_sysroot ALL DEPENDS ${_uclibc_stamp})
else()
  set(_uclibc_stamp)
  if(NOT EXISTS ${MORVANTIDE_UCLIBC_SYSROOT}/lib)
    message(WARNING "MORVANTIDE_UCLIBC_SYSROOT=${MORVANTIDE_UCLIBC_SYSROOT} has no lib/; "
            "the uClibc import tests fail until scripts/build-uclibc has made it")
  endif()
endif()

# The loader program of the receiver's C library: uClibc's headers, start files
# and libc.so, its dynamic loader as interpreter, libgcc linked in.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE _gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
set(_uc ${MORVANTIDE_UCLIBC_SYSROOT})
set(_uclibc_loader ${CMAKE_CURRENT_BINARY_DIR}/uclibc-loader)
add_custom_command(OUTPUT ${_uclibc_loader}
  COMMAND ${CMAKE_C_COMPILER} -march=mips32 -O2 -Wall -Wextra -Werror
          -nostdinc -isystem ${_uc}/usr/include -isystem ${_gcc_include}
          -nostdlib -Wl,--hash-style=sysv -Wl,--dynamic-linker=/lib/ld-uClibc.so.1
          -Wl,-rpath-link,${_uc}/lib -o ${_uclibc_loader}
          ${_uc}/usr/lib/crt1.o ${_uc}/usr/lib/crti.o
          ${CMAKE_CURRENT_SOURCE_DIR}/uclibc-loader.c ${_uc}/lib/libc.so.1 -lgcc
          ${_uc}/usr/lib/crtn.o
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uclibc-loader.c ${_uclibc_stamp}
  COMMENT "Building the uClibc loader program")
add_custom_target(uclibc_loader ALL DEPENDS ${_uclibc_loader})

set(_imports_args
  -DNM=${CMAKE_NM}
  -DTAP=$<TARGET_FILE:Morvantide.tap>
  -DLIBTAP=$<TARGET_FILE:libtap>
  -DLIST=${CMAKE_CURRENT_SOURCE_DIR}/libc-imports.txt
  -DUCLIBC_SYSROOT=${MORVANTIDE_UCLIBC_SYSROOT}
  -DQEMU=${MORVANTIDE_QEMU}
  -DLOADER=${_uclibc_loader})
foreach(_check MatchTheList:list AreDefinedByUclibc:uclibc ChecksReportWhatIsWrong:selftest
               BindInAUclibcProcess:load)
  string(REPLACE ":" ";" _check ${_check})
  list(GET _check 0 _name)
  list(GET _check 1 _mode)
  add_test(NAME TargetImports.${_name}
           COMMAND ${CMAKE_COMMAND} -DMODE=${_mode} ${_imports_args}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/check-imports.cmake)
  set_tests_properties(TargetImports.${_name} PROPERTIES LABELS target)
endforeach()
