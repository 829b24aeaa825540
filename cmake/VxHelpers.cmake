# Shared build rules. Each library folder globs its sources: `*_test.cpp` files form the folder's one test
# executable, every other `.cpp` belongs to the library. Adding a file needs no CMake edit.

set(VX_WARNINGS -Wall -Wextra)
if(VX_SANITIZE)
  string(REPLACE "," ";" _vx_san_list "${VX_SANITIZE}")
  set(VX_SAN_FLAGS -fsanitize=${VX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  if("undefined" IN_LIST _vx_san_list AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Qt's and libstdc++'s function pointers trip the function check under clang; it is noise here. The vptr
    # check stays on: it catches a downcast to a class an object no longer is (one half-destroyed).
    list(APPEND VX_SAN_FLAGS -fno-sanitize=function)
  endif()
  add_compile_options(${VX_SAN_FLAGS})
  add_link_options(-fsanitize=${VX_SANITIZE})
endif()
# The hardening Debian builds its own packages with (dpkg-buildflags, DEB_BUILD_MAINT_OPTIONS=hardening=+all), for
# the code the installed programs are made of (vx_harden: every library, and the two programs): stack protection,
# format-string checks, C library calls fortified where the code is optimised (a Debug build goes without: the checks
# need the optimiser, and the C library's headers warn without it), and a relocation table made read-only once every
# symbol is bound at start. Not in a sanitizer or libFuzzer build, whose own checks of the same calls it would get in
# the way of; the test programs, built with -O0, go without it.
if(NOT VX_SANITIZE AND NOT VX_LIBFUZZER)
  set(VX_HARDENING -fstack-protector-strong -Wformat -Werror=format-security
      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  set(VX_HARDENING_LINK LINKER:-z,relro LINKER:-z,now)
endif()
# vx_harden(TARGET [LINK]): TARGET compiled with the hardening; with LINK, linked with it too (a program).
function(vx_harden target)
  target_compile_options(${target} PRIVATE ${VX_HARDENING})
  if("LINK" IN_LIST ARGN)
    target_link_options(${target} PRIVATE ${VX_HARDENING_LINK})
  endif()
endfunction()
# Every test runs offscreen, with the sanitizers' suppressions for libraries that are not ours. AddressSanitizer does
# not follow the dynamic TLS of libraries loaded at run time (Qt's image plugins): the record it kept of one, stale by
# the program's end, sent LeakSanitizer's last check to read an address of nothing, and its tracer crashed after every
# test had passed (one run in four of an engine test program, on two loaded cores).
set(VX_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VX_TEST_DATA=${CMAKE_SOURCE_DIR}"
    "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan.supp halt_on_error=1 second_deadlock_stack=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp" "ASAN_OPTIONS=intercept_tls_get_addr=0")

# A test's time limit catches a hang, never a slow machine: under a sanitizer, on two cores that other work shares,
# a test program takes several times what it takes alone.
if(VX_SANITIZE)
  set(VX_TEST_TIMEOUT_SCALE 3)
else()
  set(VX_TEST_TIMEOUT_SCALE 1)
endif()
# vx_test_properties(TEST SECONDS [property value ...]): the test environment and a limit of SECONDS, scaled.
function(vx_test_properties test seconds)
  math(EXPR _limit "${seconds} * ${VX_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${VX_TEST_ENVIRONMENT}" TIMEOUT ${_limit} ${ARGN})
endfunction()

if(VX_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# With VX_UNITY, the sources of a library and of its test executable are compiled several files to a unit: the Qt,
# GoogleTest and project headers they share are then parsed once per unit instead of once per file, which is most
# of a build's time. Names local to a file (in an anonymous namespace) must then differ between the files of a
# folder (scripts/check-unity-names checks it). Libraries whose files are cheap to compile alone (NO_UNITY) keep one
# unit per file.
option(VX_UNITY "Compile several source files per unit" ON)
set(VX_UNITY_BATCH 8 CACHE STRING "Source files per unit with VX_UNITY")

# With VX_PCH, a library or program of several units compiles the standard, Qt and GoogleTest headers that most of
# its files include once, into a precompiled header of its own, instead of once per unit: for the engine's files,
# compiled one to a unit, the standard headers are half their compile time. A target of one or two units would spend
# more on its precompiled header than it saves, so those go without. With GCC, Qt's headers are left out: its
# precompiled form of them is some 170 MB a target, and reading that back costs about what parsing them does.
option(VX_PCH "Precompile the headers most files of a library or program include" ON)
set(VX_PCH_STD <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <memory> <mutex> <optional> <string>
    <thread> <vector>)
set(VX_PCH_QT <QApplication> <QImage> <QLabel> <QPainter> <QPointer> <QString> <QTimer> <QWidget>)
# vx_precompile(TARGET STD|QT [TEST]): the standard headers, with QT Qt's too, with TEST GoogleTest's, precompiled
# for TARGET when it has three units or more.
function(vx_precompile target kind)
  if(NOT VX_PCH)
    return()
  endif()
  set(_headers ${VX_PCH_STD})
  if(kind STREQUAL "QT")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      return()
    endif()
    list(APPEND _headers ${VX_PCH_QT})
  endif()
  if("TEST" IN_LIST ARGN)
    list(APPEND _headers <gtest/gtest.h>)
  endif()
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH _sources _units)
  get_target_property(_unity ${target} UNITY_BUILD)
  if(_unity)
    get_target_property(_batch ${target} UNITY_BUILD_BATCH_SIZE)
    math(EXPR _units "(${_units} + ${_batch} - 1) / ${_batch}")
  endif()
  if(_units GREATER_EQUAL 3)
    target_precompile_headers(${target} PRIVATE ${_headers})
  endif()
endfunction()

# vx_test_program(TARGET SHARDS COST): registers the test program TARGET as SHARDS CTest cases (TARGET_1of4 ...),
# each running its share of the tests (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX: every test runs in
# exactly one of them), or as one case (TARGET) when SHARDS is 1. The long programs mostly wait (on the stand-in
# device, timers, the offscreen windows), one test after another: their shards run side by side, so that a phase
# takes about its longest shard's time instead of its longest program's. Each test program keeps its files in
# folders of its own (testmain/private_folders.h), so shards share nothing on disk. COST is the seconds a shard
# takes in a Release build: on a first run, with nothing measured yet, CTest starts the longest cases first.
function(vx_test_program target shards cost)
  if(shards LESS_EQUAL 1)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    vx_test_properties(${target} 600 COST ${cost})
    return()
  endif()
  math(EXPR _last "${shards} - 1")
  foreach(_index RANGE ${_last})
    math(EXPR _number "${_index} + 1")
    set(_case ${target}_${_number}of${shards})
    add_test(NAME ${_case} COMMAND ${target} --gtest_brief=1)
    vx_test_properties(${_case} 600 COST ${cost})
    set_property(TEST ${_case} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${_index})
  endforeach()
endfunction()

# vx_library(NAME DIR <dir> [NO_UNITY] [DEPS ...] [TEST_DEPS ...] [EXCLUDE <regex>...] [SHARDS <n> COST <seconds>])
# SHARDS and COST: how the test program is registered (vx_test_program); one case of 10 s by default.
function(vx_library name)
  cmake_parse_arguments(A "NO_UNITY" "SHARDS;COST" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_src "")
  set(_tests "")
  foreach(f IN LISTS _all)
    set(_skip FALSE)
    foreach(rx IN LISTS A_EXCLUDE)
      if(f MATCHES "${rx}")
        set(_skip TRUE)
      endif()
    endforeach()
    if(_skip)
      continue()
    endif()
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    else()
      list(APPEND _src ${f})
    endif()
  endforeach()
  if(_src)
    add_library(${name} STATIC ${_src})
  else()
    add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(VX_UNITY AND NOT A_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BATCH})
  endif()
  target_compile_options(${name} PRIVATE ${VX_WARNINGS})
  vx_harden(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  # The layers from the platform up are Qt's; the engine, the stand-in device and the test runner see no widget.
  if(A_DEPS MATCHES "Qt6::Widgets|platform")
    set(_kind QT)
  else()
    set(_kind STD)
  endif()
  vx_precompile(${name} ${_kind})
  if(_tests AND NOT name IN_LIST VX_SKIP_TESTS)
    add_executable(${name}_tests ${_tests})
    if(VX_UNITY)
      set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BATCH})
    endif()
    target_compile_options(${name}_tests PRIVATE ${VX_WARNINGS} ${VX_TEST_CXX_FLAGS})
    # Every test program's main is testmain's: a crash says which test it was in (testmain/crash_report.h).
    target_link_libraries(${name}_tests PRIVATE ${name} ${A_TEST_DEPS} GTest::gtest GTest::gmock testmain)
    vx_precompile(${name}_tests ${_kind} TEST)
    if(NOT A_SHARDS)
      set(A_SHARDS 1)
    endif()
    if(NOT A_COST)
      set(A_COST 10)
    endif()
    vx_test_program(${name}_tests ${A_SHARDS} ${A_COST})
  endif()
endfunction()

# vx_unity_program(TARGET SOURCES <pattern>...): an executable of the sources that the patterns (paths from the
# top of the tree, with wildcards in the file name; every folder below the pattern's is searched) name, compiled
# several files to a unit as the libraries are. scripts/check-unity-names reads these calls too, so that the files
# of one such program keep their file-local names apart.
function(vx_unity_program target)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  set(_patterns "")
  foreach(p IN LISTS A_SOURCES)
    list(APPEND _patterns ${CMAKE_SOURCE_DIR}/${p})
  endforeach()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_patterns})
  list(SORT _sources)
  add_executable(${target} ${_sources})
  if(VX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BATCH})
  endif()
endfunction()
