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
