# Refuses an #include that runs against the floors: a relative one ("../console/keys.h", "./x.h",
# or a bare "keys.h" found beside the including file), which the include roots cannot see, or one
# of a folder that the including folder does not stand on (tools/floors.cmake). Run by the build
# before any floor compiles:
#   cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P tools/check_includes.cmake

cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/floors.cmake)

set(problems "")
set(patterns "${SOURCE_DIR}/*.cpp")
foreach(folder ${BALANZ_FLOORED_FOLDERS} ${BALANZ_UNFLOORED_FOLDERS})
  list(APPEND patterns "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.c")
endforeach()
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" ${patterns})
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" folder "${file}")
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(included MATCHES "(^|/)\\.\\.?/" OR NOT included MATCHES "/")
      list(APPEND problems "${file}: relative include \"${included}\"")
      continue()
    endif()
    if(NOT folder IN_LIST BALANZ_FLOORED_FOLDERS)
      continue()
    endif()
    string(REGEX MATCH "^[^/]+/" top "${included}")
    string(REGEX REPLACE "/$" "" top "${top}")
    if(top STREQUAL folder)
      continue()
    endif()
    if(NOT top IN_LIST BALANZ_MAY_${folder})
      list(APPEND problems "${file}: \"${included}\" is not on a floor ${folder}/ stands on")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes against the floors:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
