# What the cross-built plug-in takes from the C library, checked with the cross
# nm (run with cmake -P; imports.cmake adds the tests):
#   -DMODE=list      its imports are exactly the names of the allow-list
#   -DMODE=uclibc    every name of the allow-list and every import is defined
#                    by the receiver's C library, the uClibc-ng of UCLIBC_SYSROOT
#   -DMODE=selftest  both checks, given the plug-in's imports less one, plus a
#                    name it does not import and plus a name uClibc lacks,
#                    report exactly that name
#   -DMODE=load      LOADER, a program of uClibc run by its own loader under
#                    QEMU, loads the plug-in with every symbol bound beside
#                    libtap.so, and fails to without it
# and -DNM=<cross nm> -DTAP=<Morvantide.tap> -DLIBTAP=<libtap.so>
#     -DLIST=<allow-list> -DUCLIBC_SYSROOT=<sysroot> -DQEMU=<qemu-mipsel>
#     -DLOADER=<uclibc-loader>.
#
# An import is an undefined, non-weak dynamic symbol of the plug-in that
# libtap.so (the TAP API) does not define: what the firmware's C library must
# provide when the plug-in is loaded. Weak ones may stay unbound.
cmake_minimum_required(VERSION 3.18)

# Dynamic symbols of a file with nm's letters: "U name", "T name", "w name"...
function(dynamic_symbols file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} does not exist")
  endif()
  execute_process(COMMAND ${NM} -D "${file}" RESULT_VARIABLE rc OUTPUT_VARIABLE text
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} -D ${file} failed: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(symbols)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) ([^ @]+)")
      list(APPEND symbols "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

# Names of the symbols whose letter matches the regular expression.
function(symbols_of_kind symbols kind out)
  set(names)
  foreach(s IN LISTS symbols)
    if(s MATCHES "^${kind} (.+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(tap_imports out)
  dynamic_symbols("${TAP}" tap)
  dynamic_symbols("${LIBTAP}" api)
  symbols_of_kind("${tap}" "U" undefined)
  symbols_of_kind("${api}" "[^Uwv]" provided)
  if(NOT undefined OR NOT provided)
    message(FATAL_ERROR "no imports read from ${TAP} or no definitions from ${LIBTAP}")
  endif()
  list(REMOVE_ITEM undefined ${provided})
  set(${out} "${undefined}" PARENT_SCOPE)
endfunction()

# The allow-list: one name a line, sorted, each once; '#' starts a comment line.
function(read_list file out)
  file(STRINGS "${file}" lines)
  set(names)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    list(APPEND names "${line}")
  endforeach()
  set(sorted ${names})
  list(SORT sorted)
  list(REMOVE_DUPLICATES sorted)
  if(NOT sorted STREQUAL names)
    message(FATAL_ERROR "${file} must be sorted (LC_ALL=C sort -u) and name each symbol once")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Problems of imports against the list, one message per symbol.
function(compare_with_list imports listed listname out)
  set(problems)
  foreach(name IN LISTS imports)
    if(NOT name IN_LIST listed)
      string(CONCAT m "Morvantide.tap imports ${name}, which ${listname} does not list. "
             "If it is a plain C/POSIX function that the receiver's C library has (the "
             "uclibc check says so), add it to the list deliberately, otherwise avoid the call.")
      list(APPEND problems "${m}")
    endif()
  endforeach()
  foreach(name IN LISTS listed)
    if(NOT name IN_LIST imports)
      list(APPEND problems
           "${listname} lists ${name}, which Morvantide.tap no longer imports: remove it from the list deliberately.")
    endif()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

# Every shared library of the receiver's C library in the sysroot: libc and,
# where the uClibc version has them separate, libpthread, libdl, libm and librt.
function(uclibc_definitions out)
  file(GLOB libs "${UCLIBC_SYSROOT}/lib/libc.so.*" "${UCLIBC_SYSROOT}/lib/libpthread.so.*"
       "${UCLIBC_SYSROOT}/lib/libdl.so.*" "${UCLIBC_SYSROOT}/lib/libm.so.*"
       "${UCLIBC_SYSROOT}/lib/librt.so.*")
  if(NOT libs)
    message(FATAL_ERROR "no uClibc libraries in ${UCLIBC_SYSROOT}/lib: "
            "build them with scripts/build-uclibc (or set MORVANTIDE_UCLIBC_SYSROOT)")
  endif()
  set(names)
  foreach(lib IN LISTS libs)
    dynamic_symbols("${lib}" symbols)
    symbols_of_kind("${symbols}" "[^Uwv]" defined)
    list(APPEND names ${defined})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(compare_with_uclibc names what defined out)
  set(problems)
  foreach(name IN LISTS names)
    if(NOT name IN_LIST defined)
      string(CONCAT m "${name} (${what}) is not defined by the receiver's C library "
             "(uClibc-ng in ${UCLIBC_SYSROOT}/lib): the plug-in would not load on the receiver.")
      list(APPEND problems "${m}")
    endif()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

function(report problems)
  if(problems)
    string(REPLACE ";" "\n" text "${problems}")
    message(FATAL_ERROR "${text}")
  endif()
endfunction()

# A selftest case: the problems must be exactly the one expected message start.
function(expect_one problems expected)
  list(LENGTH problems n)
  list(GET problems 0 first)
  if(NOT n EQUAL 1 OR NOT first MATCHES "^${expected}")
    message(FATAL_ERROR "expected one problem starting \"${expected}\", got ${n}: ${problems}")
  endif()
  message(STATUS "reported: ${first}")
endfunction()

get_filename_component(listname "${LIST}" NAME)
if(MODE STREQUAL "list")
  tap_imports(imports)
  read_list("${LIST}" listed)
  compare_with_list("${imports}" "${listed}" "${listname}" problems)
  report("${problems}")
  list(LENGTH imports n)
  message(STATUS "${n} imports, as listed")
elseif(MODE STREQUAL "uclibc")
  tap_imports(imports)
  read_list("${LIST}" listed)
  uclibc_definitions(defined)
  compare_with_uclibc("${listed}" "listed in ${listname}" "${defined}" p1)
  compare_with_uclibc("${imports}" "imported by Morvantide.tap" "${defined}" p2)
  set(problems ${p1} ${p2})
  report("${problems}")
  list(LENGTH defined n)
  message(STATUS "every listed and imported name is among the ${n} of uClibc")
elseif(MODE STREQUAL "selftest")
  # Lists made from the plug-in's real imports, so that this check does not
  # depend on the committed list being up to date.
  tap_imports(imports)
  uclibc_definitions(defined)
  list(GET imports 0 first)
  set(lacking ${imports})
  list(REMOVE_AT lacking 0)
  compare_with_list("${imports}" "${lacking}" "${listname}" problems)
  expect_one("${problems}" "Morvantide.tap imports ${first}, which ${listname} does not list")
  set(extra ${imports} zzz_not_imported)
  compare_with_list("${imports}" "${extra}" "${listname}" problems)
  expect_one("${problems}" "${listname} lists zzz_not_imported, which Morvantide.tap no longer imports")
  # glibc's name for sscanf in strict C++ builds: uClibc has no such function.
  set(glibc ${imports} __isoc99_sscanf)
  compare_with_uclibc("${glibc}" "listed" "${defined}" problems)
  expect_one("${problems}" "__isoc99_sscanf \\(listed\\) is not defined by the receiver's C library")
elseif(MODE STREQUAL "load")
  # qemu's -L makes the loader's absolute paths (/lib/ld-uClibc.so.1,
  # /lib/libc.so.1) those of the sysroot; libtap.so comes from its own folder.
  get_filename_component(libtap_dir "${LIBTAP}" DIRECTORY)
  # uClibc's loader says no more than "File not found" for a missing library.
  set(paths "${libtap_dir}" /nonexistent)
  set(statuses 0 1)
  set(sayings "^loaded\n$" "^File not found\n$")
  foreach(i RANGE 1)
    list(GET paths ${i} path)
    list(GET statuses ${i} status)
    list(GET sayings ${i} says)
    execute_process(COMMAND ${QEMU} -L ${UCLIBC_SYSROOT} -E LD_LIBRARY_PATH=${path} ${LOADER} ${TAP}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc STREQUAL status OR NOT out MATCHES "${says}")
      message(FATAL_ERROR "with LD_LIBRARY_PATH=${path} the uClibc process should end with "
              "status ${status}; it ended with ${rc}, saying: ${out}${err}")
    endif()
    string(STRIP "${out}" out)
    message(STATUS "LD_LIBRARY_PATH=${path}: status ${rc}, \"${out}\"")
  endforeach()
else()
  message(FATAL_ERROR "MODE must be list, uclibc, selftest or load")
endif()
