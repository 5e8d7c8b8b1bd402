# qorva_check_listed(DIRECTORY <dir> TARGETS <target>...)
# Stops the configuration when a .cpp file under <dir> (relative to the top
# source directory) is a source of none of the targets: the lists are kept by
# hand, and a file missing from them would otherwise go unbuilt, or a test
# file unrun, without a word. The message names the file and where to list it.
function(qorva_check_listed)
  cmake_parse_arguments(ARG "" "DIRECTORY" "TARGETS" ${ARGN})
  set(listed)
  foreach(target ${ARG_TARGETS})
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE)
      list(APPEND listed ${source})
    endforeach()
  endforeach()
  file(GLOB_RECURSE present ${CMAKE_SOURCE_DIR}/${ARG_DIRECTORY}/*.cpp)
  set(missing)
  foreach(file ${present})
    if(NOT file IN_LIST listed)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${file})
      cmake_path(GET relative PARENT_PATH folder)
      list(APPEND missing "  ${relative}: add it to ${folder}/CMakeLists.txt")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n" text)
    message(FATAL_ERROR "Source files in no build list:\n${text}")
  endif()
endfunction()

# qorva_add_sources(<target> <source>...)
# Adds the sources of the calling folder to <target>. In a unity build the
# sources of one folder are compiled together as one unit: the standard and
# project headers they share are parsed and their templates instantiated once
# per folder instead of once per source. Grouping by folder (not in batches
# of a fixed size) keeps the units fixed: adding a source elsewhere never
# puts two old sources together for the first time.
function(qorva_add_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  file(RELATIVE_PATH group ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
endfunction()

# qorva_compile_alone(<target> <source>...)
# Keeps sources of the calling folder out of the folder's unit, for a source
# with a file-local name (in an anonymous namespace) that another source of
# the folder uses too: together they would not compile.
function(qorva_compile_alone target)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
