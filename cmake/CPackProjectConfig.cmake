# Read by cpack for each package it makes. The program's file name is not ASCII (it gives the
# program's title), which CPack's Debian generator cannot list for dpkg-shlibdeps with the `file`
# it finds by itself: it takes the one that keeps the names as they are.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(FILE_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/file-raw.sh")
endif()
