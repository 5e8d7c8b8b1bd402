# The program's layers, each a static library of one folder of src/:
#
#   platform <- core <- config <- logs <- reports | post | house | archive <- app
#
# A layer links only the layers beneath it, and its files include only
# headers of their own folder or of a layer beneath (the four layers above
# logs are siblings: none includes another). Every folder includes from
# src/, so the compiler alone would not notice an include that goes up or
# sideways; qorva_check_layer_includes does, when the build is configured.

# qorva_add_layer(<name> [<layer beneath>...])
# Makes the library qorva_<name> from src/<name> (whose CMakeLists.txt lists
# its sources with qorva_add_sources(qorva_<name> ...)) and links it to the
# layers named.
function(qorva_add_layer name)
  add_library(qorva_${name} STATIC)
  target_include_directories(qorva_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(qorva_${name} PROPERTIES UNITY_BUILD ${QORVA_UNITY_BUILD} UNITY_BUILD_MODE GROUP)
  foreach(below ${ARGN})
    target_link_libraries(qorva_${name} PUBLIC qorva_${below})
  endforeach()
  set_property(GLOBAL PROPERTY QORVA_LAYER_BELOW_${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QORVA_LAYER_NAMES ${name})
  add_subdirectory(src/${name})
endfunction()

# The layers a layer may include from: itself and, recursively, those it
# links.
function(qorva_layer_reach name out)
  set(reach ${name})
  get_property(below GLOBAL PROPERTY QORVA_LAYER_BELOW_${name})
  foreach(b ${below})
    qorva_layer_reach(${b} sub)
    list(APPEND reach ${sub})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# qorva_check_layer_includes(EXCEPTIONS <file>)
# Stops the configuration when a source or header of a layer includes a
# project header ("<folder>/<file>.h") of a layer it does not link: one
# above it or a sibling. The message names each file and header. The
# exceptions file holds lines "src/<folder>/<file> -> <folder>/<header>"
# (blank lines and lines starting with "#" are skipped) that are let pass.
function(qorva_check_layer_includes)
  cmake_parse_arguments(ARG "" "EXCEPTIONS" "" ${ARGN})
  set(allowed)
  if(EXISTS ${ARG_EXCEPTIONS})
    file(STRINGS ${ARG_EXCEPTIONS} lines)
    foreach(line ${lines})
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      string(REGEX REPLACE "[ \t]*->[ \t]*" "->" line "${line}")
      list(APPEND allowed "${line}")
    endforeach()
    # The exceptions file is read at configure time: a change to it
    # configures again.
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_EXCEPTIONS})
  endif()
  get_property(layers GLOBAL PROPERTY QORVA_LAYER_NAMES)
  set(problems)
  set(used)
  foreach(layer ${layers})
    qorva_layer_reach(${layer} reach)
    file(GLOB_RECURSE files RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/src/${layer}/*.h ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
    foreach(file ${files})
      file(STRINGS ${CMAKE_SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
      foreach(include ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${include}")
        string(REGEX REPLACE "/.*" "" folder "${header}")
        if(NOT folder IN_LIST layers OR folder IN_LIST reach)
          continue()
        endif()
        if("${file}->${header}" IN_LIST allowed)
          list(APPEND used "${file}->${header}")
          continue()
        endif()
        list(APPEND problems "  ${file} includes ${header} (layer ${layer} does not build on ${folder})")
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "Includes across the layers (platform <- core <- config <- logs <- "
                        "reports | post | house | archive <- app):\n${text}\n"
                        "Move the code to the layer it belongs to, or pass what it needs in from above.")
  endif()
  # An exception that no longer matches anything is said, so that the list
  # only shrinks.
  foreach(exception ${allowed})
    if(NOT exception IN_LIST used)
      message(STATUS "Layer exception no longer needed: ${exception}")
    endif()
  endforeach()
endfunction()
