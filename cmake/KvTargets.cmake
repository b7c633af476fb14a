# Shared warning and sanitizer settings, applied per target so that a
# differently instrumented target (a ThreadSanitizer test, a fuzzer) can sit
# in the same tree.

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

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
# keeps the build type's optimisation.
function(kv_configure_test_target target)
  kv_configure_target(${target})
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  target_precompile_headers(${target} PRIVATE
                            "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/precompiled_tests.h>")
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
