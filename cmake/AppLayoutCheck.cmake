# Keeps the viewer's dependencies one way:
#   cmake -DKV_TREE=<checkout> -P cmake/AppLayoutCheck.cmake
# reads every quoted include of src/app/<folder> and of src/views (the folder
# "views") and fails, naming each offence, when a folder includes a header of
# a folder it may not use, when a source lies outside the folders below, or
# when a viewer header is not named by its path from src/.
cmake_minimum_required(VERSION 3.25)

# The folders, lowest first, each with the folders whose headers it may
# include besides its own. Widgets, platform services and the input-file
# bridge know nothing of the viewer; the document knows only the input-file
# bridge; the windows and the three tools (LUT panel, information, export)
# stand on those and not on each other; the views stand on the windows; the
# application assembles everything.
set(app_layout_folders
    widgets platform input document windows lut_panel information export views application)
set(app_layout_uses_widgets "")
set(app_layout_uses_platform "")
set(app_layout_uses_input "")
set(app_layout_uses_document input)
set(app_layout_uses_windows widgets platform input document)
set(app_layout_uses_lut_panel widgets platform input document)
set(app_layout_uses_information widgets platform input document)
set(app_layout_uses_export widgets platform input document)
set(app_layout_uses_views widgets platform input document windows)
set(app_layout_uses_application
    widgets platform input document windows lut_panel information export views)

if(NOT KV_TREE)
  message(FATAL_ERROR "usage: cmake -DKV_TREE=<checkout> -P AppLayoutCheck.cmake")
endif()
set(app_layout_src ${KV_TREE}/src)
file(GLOB_RECURSE app_layout_files LIST_DIRECTORIES false
     ${app_layout_src}/app/*.h ${app_layout_src}/app/*.cpp
     ${app_layout_src}/views/*.h ${app_layout_src}/views/*.cpp)
list(SORT app_layout_files)

set(app_layout_errors "")
foreach(file IN LISTS app_layout_files)
  file(RELATIVE_PATH rel ${app_layout_src} ${file})
  if(rel MATCHES "^views/")
    set(folder views)
  elseif(rel MATCHES "^app/([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
  else()
    list(APPEND app_layout_errors "src/${rel}: lies in src/app itself, not in a folder")
    continue()
  endif()
  if(NOT folder IN_LIST app_layout_folders)
    list(APPEND app_layout_errors "src/${rel}: the folder ${folder} has no place in the layout")
    continue()
  endif()

  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
    if(path MATCHES "^app/([^/]+)/")
      set(used ${CMAKE_MATCH_1})
    elseif(path MATCHES "^views/")
      set(used views)
    elseif(path MATCHES "^app/" OR NOT path MATCHES "/")
      list(APPEND app_layout_errors
           "src/${rel}: \"${path}\" is not named by its folder's path from src/")
      continue()
    else()
      continue()  # the library below the viewer
    endif()
    if(NOT used STREQUAL folder AND NOT used IN_LIST app_layout_uses_${folder})
      list(APPEND app_layout_errors
           "src/${rel}: \"${path}\" is in ${used}, which ${folder} may not include")
    endif()
  endforeach()
endforeach()

if(app_layout_errors)
  foreach(error IN LISTS app_layout_errors)
    message("${error}")
  endforeach()
  list(LENGTH app_layout_errors app_layout_error_count)
  message(FATAL_ERROR "${app_layout_error_count} places break the viewer's layout")
endif()
list(LENGTH app_layout_files app_layout_count)
message(STATUS "The viewer's layout holds: ${app_layout_count} files checked")
