# Writes the desktop entry of the viewer and the thumbnailer entry at
# install time, so that their commands name the programs by the path they
# are installed at, whatever prefix `cmake --install --prefix` was given.
# Set before it runs: KV_DESKTOP_SOURCE (this folder), KV_BINDIR, KV_DATADIR.

get_filename_component(kv_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

# A program path as one argument of an Exec line: quoted when it holds
# anything beyond plain path characters, with the characters that quoting
# reserves escaped, then escaped once more as a desktop-file string.
function(kv_exec_argument path out)
  if(path MATCHES "^[A-Za-z0-9/._+-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

set(KV_VIEWER_PROGRAM "${kv_prefix}/${KV_BINDIR}/kvviewer")
set(KV_THUMBNAILER_PROGRAM "${kv_prefix}/${KV_BINDIR}/kvthumbnail")
kv_exec_argument("${KV_VIEWER_PROGRAM}" KV_VIEWER_EXEC)
kv_exec_argument("${KV_THUMBNAILER_PROGRAM}" KV_THUMBNAILER_EXEC)

foreach(entry "kvviewer.desktop;applications" "kvthumbnail.thumbnailer;thumbnailers")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  set(target "$ENV{DESTDIR}${kv_prefix}/${KV_DATADIR}/${folder}/${name}")
  message(STATUS "Installing: ${target}")
  configure_file("${KV_DESKTOP_SOURCE}/${name}.in" "${target}" @ONLY)
endforeach()
