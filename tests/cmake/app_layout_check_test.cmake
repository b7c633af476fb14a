# The layout check run on a small tree that breaks each rule once beside
# includes the rules allow: it must fail, name every offence and only those.
#   cmake -DKV_CHECK=<AppLayoutCheck.cmake> -DKV_FIXTURE=<tree> -P app_layout_check_test.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DKV_TREE=${KV_FIXTURE} -P ${KV_CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the layout:\n${output}")
endif()

set(expected
    "src/app/document/model.h: \"app/windows/frame.h\" is in windows, which document may not include"
    "src/app/widgets/button.cpp: \"app/document/model.h\" is in document, which widgets may not include"
    "src/app/export/run.cpp: \"app/lut_panel/panel.h\" is in lut_panel, which export may not include"
    "src/app/export/run.cpp: \"app/settings.h\" is not named by its folder's path from src/"
    "src/app/export/run.cpp: \"settings.h\" is not named by its folder's path from src/"
    "src/views/view.cpp: \"app/application/delegate.h\" is in application, which views may not include"
    "src/app/extras/thing.h: the folder extras has no place in the layout"
    "src/app/flat.h: lies in src/app itself, not in a folder")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report\n  ${line}\nin\n${output}")
  endif()
endforeach()

# What the rules allow: the document on the input-file bridge, a window on
# the document, widgets and the library, a view on a window.
foreach(allowed "model.h: \"app/input/reader.h\"" "frame.h: \"app/document/model.h\""
                "frame.h: \"app/widgets/button.h\"" "frame.h: \"lut/lut.h\""
                "view.cpp: \"app/windows/frame.h\"")
  string(FIND "${output}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check reported an allowed include (${allowed}):\n${output}")
  endif()
endforeach()
