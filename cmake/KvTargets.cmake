# Shared warning and sanitizer settings, applied per target so that a
# differently instrumented target (a ThreadSanitizer test, a fuzzer) can sit
# in the same tree.

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter)
option(KV_WERROR "Treat compiler warnings as errors (CI's builds turn this on)" OFF)
if(KV_WERROR)
  list(APPEND KV_WARNINGS -Werror)
endif()

if(KV_FUZZ)
  set(KV_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(KV_SANITIZE)
  set(KV_SANITIZER_FLAGS -fsanitize=address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
else()
  set(KV_SANITIZER_FLAGS)
endif()

function(kv_configure_target target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS} ${KV_SANITIZER_FLAGS})
  if(KV_SANITIZER_FLAGS AND NOT KV_FUZZ)
    target_link_options(${target} PRIVATE ${KV_SANITIZER_FLAGS})
  endif()
endfunction()

# Library layers, lowest first. A layer folder joins the library as soon as
# it holds sources.
set(KV_LIBRARY_LAYERS base metadata imaging lut nd2 jp2)

# Test programs, one per layer: the library's layers and the file SDK, which
# builds as libraries of its own (src/sdk/CMakeLists.txt), not into kvimage.
set(KV_TEST_LAYERS ${KV_LIBRARY_LAYERS} sdk)

# Test code is not what the tests measure: compile it without optimisation,
# which halves its compile time in the sanitizer tree. The library under test
# keeps the build type's optimisation. The GoogleTest headers are precompiled
# for the target, or with PCH_FROM taken from a test target compiled with the
# same options (one header for every test program: GCC refuses one made with
# other options, which -Winvalid-pch reports).
#   kv_configure_test_target(target [PCH_FROM other])
function(kv_configure_test_target target)
  cmake_parse_arguments(arg "" "PCH_FROM" "" ${ARGN})
  kv_configure_target(${target})
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # GCC 12's object-size and overlap warnings misfire at -O2 and above on
  # libstdc++'s string and vector code inlined into test bodies (a string
  # concatenation or a vector insert is enough; silencing one of them brings
  # up the next at the same line). The tests run under AddressSanitizer,
  # which checks those bounds for real.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread
                           -Wno-array-bounds -Wno-restrict)
  endif()
  if(arg_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${arg_PCH_FROM})
  else()
    target_precompile_headers(${target} PRIVATE
                              "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/precompiled_tests.h>")
  endif()
endfunction()

option(KV_TEST_CASES "Register every GoogleTest case as a CTest test of its own" OFF)

# Registers a GoogleTest program with CTest. By default the program runs as
# SHARDS processes (GoogleTest's own sharding), which costs far less than a
# process per case under the sanitizers; KV_TEST_CASES=ON registers each case.
#   kv_add_gtest(target LABEL label [SHARDS n] [ENVIRONMENT VAR=value ...])
function(kv_add_gtest target)
  cmake_parse_arguments(arg "" "LABEL;SHARDS" "ENVIRONMENT" ${ARGN})
  if(NOT arg_SHARDS)
    set(arg_SHARDS 1)
  endif()
  if(KV_TEST_CASES)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS ${arg_LABEL} TIMEOUT 300
                         ENVIRONMENT "${arg_ENVIRONMENT}")
    return()
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(name ${target})
    if(arg_SHARDS GREATER 1)
      set(name ${target}_${shard})
    endif()
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}>)
    set_tests_properties(${name} PROPERTIES LABELS ${arg_LABEL} TIMEOUT 900 ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${shard};${arg_ENVIRONMENT}")
  endforeach()
endfunction()

# The Qt headers of cmake/precompiled_qt.h, precompiled once per target.
function(kv_precompile_qt target)
  target_precompile_headers(${target} PRIVATE
                            "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/precompiled_qt.h>")
endfunction()

option(KV_UNITY_BATCHES "Compile the sources of each target in batches (faster full builds)" ON)
set(KV_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch")

# Most of a file's compile time goes to the headers and templates it shares
# with its neighbours (the standard library's, Qt's, the library's own);
# compiled several to a translation unit, the files share that work. File-
# local names must therefore differ between the files of a target.
function(kv_unity_batches target)
  if(NOT KV_UNITY_BATCHES)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH_SIZE})
  # Files that cannot share a unit, in the directory scope of the caller.
  get_property(alone GLOBAL PROPERTY KV_UNITY_ALONE)
  if(alone)
    set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# kv_unity_alone(SOURCES...): files compiled on their own in every target
# that builds them in batches.
function(kv_unity_alone)
  set_property(GLOBAL APPEND PROPERTY KV_UNITY_ALONE ${ARGN})
endfunction()
