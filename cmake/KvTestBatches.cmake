# Test files compiled in batches: most of a test file's compile time goes to
# instantiating the same GoogleTest and library templates that its neighbours
# instantiate too, so compiling several files as one translation unit costs
# about a third of compiling them one by one.
#
# A batch file first includes every header its test files include, then each
# test file inside a namespace of its own, so that file-local helpers of two
# files (same names in anonymous namespaces) never meet. The headers are
# already included when a test file includes them again, so their content
# stays where it belongs. Editing a test file reconfigures, which keeps the
# batch's header list current.

option(KV_TEST_BATCHES "Compile test files in batches (faster full builds)" OFF)
set(KV_TEST_BATCH_SIZE 8 CACHE STRING "Test files per batch")

# kv_batch_test_sources(OUT_VAR TARGET SOURCES...): OUT_VAR receives the
# sources to compile: the batch files for the *_test.cpp files, and every
# other source unchanged.
function(kv_batch_test_sources out_var target)
  set(tests ${ARGN})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  set(others ${ARGN})
  list(FILTER others EXCLUDE REGEX "_test\\.cpp$")
  list(LENGTH tests count)
  if(NOT KV_TEST_BATCHES OR count LESS 2)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tests})

  set(batches)
  set(index 0)
  set(file_number 0)
  while(index LESS count)
    math(EXPR last "${index} + ${KV_TEST_BATCH_SIZE} - 1")
    if(last GREATER_EQUAL count)
      math(EXPR last "${count} - 1")
    endif()
    set(headers)
    set(body)
    foreach(i RANGE ${index} ${last})
      list(GET tests ${i} source)
      get_filename_component(dir ${source} DIRECTORY)
      file(STRINGS ${source} includes REGEX "^#include ")
      foreach(line IN LISTS includes)
        if(line MATCHES "^#include \"([^\"]+)\"")
          set(name ${CMAKE_MATCH_1})
          if(EXISTS "${dir}/${name}")
            set(line "#include \"${dir}/${name}\"")
          endif()
        endif()
        list(APPEND headers "${line}")
      endforeach()
      math(EXPR file_number "${file_number} + 1")
      string(APPEND body "namespace kv_batch_file_${file_number} {\n#include \"${source}\"\n}\n")
    endforeach()
    list(REMOVE_DUPLICATES headers)
    list(JOIN headers "\n" header_text)
    list(LENGTH batches batch_number)
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${batch_number}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${header_text}\n${body}" @ONLY)
    # A test file's fixtures live in its anonymous namespace; included into a
    # batch, gcc would flag every test deriving from them.
    set_source_files_properties(${batch} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    list(APPEND batches ${batch})
    math(EXPR index "${last} + 1")
  endwhile()
  set(${out_var} ${batches} ${others} PARENT_SCOPE)
endfunction()
