# Runs at install time: copies vantrel.h and each subsystem folder's headers to
# <prefix>/include/vantrel/, rewriting "folder/name.h" includes to <vantrel/folder/name.h>.
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VANTREL_INCLUDE_DIR}/vantrel")
string(REPLACE ";" "|" folder_pattern "${VANTREL_HEADER_FOLDERS}")
set(headers vantrel.h)
foreach(folder ${VANTREL_HEADER_FOLDERS})
  file(GLOB folder_headers RELATIVE ${VANTREL_SOURCE_DIR} ${VANTREL_SOURCE_DIR}/${folder}/*.h)
  list(APPEND headers ${folder_headers})
endforeach()
foreach(header ${headers})
  file(READ ${VANTREL_SOURCE_DIR}/${header} text)
  string(REGEX REPLACE "#include \"((${folder_pattern})/[^\"]+)\"" "#include <vantrel/\\1>"
    text "${text}")
  set(target_file ${destination}/${header})
  message(STATUS "Installing: ${target_file}")
  file(WRITE ${target_file} "${text}")
endforeach()
