# The layers of the program and the libraries that make them up.
#
# PAVLON_LAYERS is the one place the layer order is written, bottom first.
# An entry is a folder (its subfolders belong to it unless they are an entry
# of their own); the entries of one layer, separated by spaces, are peers. A
# file may include headers of its own entry and of entries in lower layers
# only. scripts/check_layers.py enforces this (unit tests unit.layers.*),
# together with: X11/xcb headers only in platform/x11, no QtWidgets header
# reachable from the sources of a CORE library, no include circles between
# units, and every source in some library's list.
set(PAVLON_LAYERS
  "platform"                  # service interfaces, the accessor, posix/, toolkit/
  "sys"
  "diag"                      # the operation log; the log window is its GUI target
  "store"                     # settings, clip store, the clip record, form.dat
  "clipboard"
  "cliplist"                  # the list model (core) and its views
  "tray about"
  "platform/qt platform/x11 platform/wayland"  # implementations of the services; only app installs them
  "app")

# Compiler warnings every target of the program gets. CI builds turn them
# into errors (PAVLON_WERROR, set by scripts/test.sh).
option(PAVLON_WERROR "Treat compiler warnings as errors" OFF)
add_library(pavlon_warnings INTERFACE)
target_compile_options(pavlon_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(PAVLON_WERROR)
  target_compile_options(pavlon_warnings INTERFACE -Werror)
endif()

set_property(GLOBAL PROPERTY PAVLON_LIBRARIES "")
set_property(GLOBAL PROPERTY PAVLON_PROGRAM_FILES "")

# pavlon_program_sources(<file>...): sources of a program (not of a library)
# in the layered folders, so that the check knows them as built.
function(pavlon_program_sources)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    set_property(GLOBAL APPEND PROPERTY PAVLON_PROGRAM_FILES ${rel})
  endforeach()
endfunction()

# pavlon_add_library(<name> CORE|GUI SOURCES <file>... [LINKS <lib>...] [PRIVATE_LINKS <lib>...])
# A CORE library links Qt Core and Gui at most, never Widgets.
function(pavlon_add_library name kind)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS")
  if(NOT kind MATCHES "^(CORE|GUI)$")
    message(FATAL_ERROR "${name}: kind must be CORE or GUI, not '${kind}'")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE pavlon_warnings ${ARG_PRIVATE_LINKS})
  set_target_properties(${name} PROPERTIES PAVLON_KIND ${kind})
  set(files "")
  foreach(src ${ARG_SOURCES})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE abs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${abs} NORMALIZE in_tree)
    if(in_tree)  # generated sources are not the tree's
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
      list(APPEND files ${rel})
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES PAVLON_FILES "${files}")
  set_property(GLOBAL APPEND PROPERTY PAVLON_LIBRARIES ${name})
endfunction()

# Everything a target links, following the libraries of the program.
function(_pavlon_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(TARGET ${t})
      get_target_property(type ${t} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${t} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
      if(iface)
        list(APPEND links ${iface})
      endif()
      foreach(l ${links})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        if(NOT l MATCHES "^\\$<")
          list(APPEND todo ${l})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The layer entry a folder belongs to (the longest entry that is the folder
# or one of its parents) and that entry's rank, bottom 0; "" and -1 outside.
function(_pavlon_entry_of folder out_entry out_rank)
  set(best "")
  set(best_rank -1)
  set(rank 0)
  foreach(layer ${PAVLON_LAYERS})
    string(REPLACE " " ";" entries "${layer}")
    foreach(entry ${entries})
      string(LENGTH "${entry}" n)
      string(LENGTH "${best}" m)
      if((folder STREQUAL entry OR folder MATCHES "^${entry}/") AND n GREATER m)
        set(best ${entry})
        set(best_rank ${rank})
      endif()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out_entry} "${best}" PARENT_SCOPE)
  set(${out_rank} ${best_rank} PARENT_SCOPE)
endfunction()

# The entry of a library: that of its first source's folder.
function(_pavlon_library_entry lib out_entry out_rank)
  get_target_property(files ${lib} PAVLON_FILES)
  set(entry "")
  set(rank -1)
  if(files)
    list(GET files 0 first)
    get_filename_component(folder "${first}" DIRECTORY)
    _pavlon_entry_of("${folder}" entry rank)
  endif()
  set(${out_entry} "${entry}" PARENT_SCOPE)
  set(${out_rank} ${rank} PARENT_SCOPE)
endfunction()

# Checks the link graph and writes the manifest the layer check reads.
function(pavlon_check_layers)
  get_property(libs GLOBAL PROPERTY PAVLON_LIBRARIES)
  # A library links only libraries of its own entry or of lower layers: never
  # upwards, never a peer (an implementation another peer provides).
  foreach(lib ${libs})
    _pavlon_library_entry(${lib} here here_rank)
    if(here STREQUAL "")
      continue()
    endif()
    get_target_property(direct ${lib} LINK_LIBRARIES)
    get_target_property(iface ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(linked ${direct} ${iface})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" linked "${linked}")
      if(NOT linked IN_LIST libs)
        continue()
      endif()
      _pavlon_library_entry(${linked} there there_rank)
      if(there STREQUAL "" OR there STREQUAL here)
        continue()
      endif()
      if(NOT there_rank LESS here_rank)
        message(FATAL_ERROR "${lib} (${here}) links ${linked} (${there}): ${here} may link only its own libraries and those of the layers below it")
      endif()
    endforeach()
  endforeach()
  set(json "{\n  \"layers\": [")
  set(sep "")
  foreach(layer ${PAVLON_LAYERS})
    string(REGEX REPLACE " +" "\", \"" entries "${layer}")
    string(APPEND json "${sep}[\"${entries}\"]")
    set(sep ", ")
  endforeach()
  string(APPEND json "],\n  \"widgets_include_dir\": \"${PAVLON_WIDGETS_INCLUDE_DIR}\",\n  \"targets\": {")
  set(sep "\n")
  set(archives "")
  foreach(lib ${libs})
    get_target_property(kind ${lib} PAVLON_KIND)
    get_target_property(files ${lib} PAVLON_FILES)
    _pavlon_link_closure(${lib} closure)
    if(kind STREQUAL "CORE" AND "Qt6::Widgets" IN_LIST closure)
      message(FATAL_ERROR "${lib} is a CORE library but links Qt6::Widgets (through: ${closure})")
    endif()
    get_target_property(direct ${lib} LINK_LIBRARIES)
    if(NOT lib STREQUAL "pavlon_platform_x11" AND "PkgConfig::XCB" IN_LIST direct)
      message(FATAL_ERROR "${lib} links the X libraries; only pavlon_platform_x11 may")
    endif()
    string(REPLACE ";" "\", \"" quoted "${files}")
    string(APPEND json "${sep}    \"${lib}\": {\"kind\": \"${kind}\", \"sources\": [\"${quoted}\"]}")
    set(sep ",\n")
    if(NOT lib STREQUAL "pavlon_platform_x11")
      list(APPEND archives "$<TARGET_FILE:${lib}>")
    endif()
  endforeach()
  get_property(programs GLOBAL PROPERTY PAVLON_PROGRAM_FILES)
  string(REPLACE ";" "\", \"" programs "${programs}")
  string(APPEND json "\n  },\n  \"programs\": [\"${programs}\"]\n}\n")
  file(WRITE ${PROJECT_BINARY_DIR}/layers.json "${json}")
  string(REPLACE ";" "\n" archives "${archives}")
  # The libraries that must not call into X (every one but platform/x11).
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/layers-archives.txt CONTENT "${archives}\n")
endfunction()

# Gives every program and library of the tree the warnings target, also
# those not made with pavlon_add_library (tests, drivers, benchmarks).
function(pavlon_warn_everywhere dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY)$")
      get_target_property(links ${t} LINK_LIBRARIES)
      if(NOT links OR NOT "pavlon_warnings" IN_LIST links)
        target_link_libraries(${t} PRIVATE pavlon_warnings)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    pavlon_warn_everywhere(${sub})
  endforeach()
endfunction()
