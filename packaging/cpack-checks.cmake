# Read by cpack before it makes a package. A Debian package's library dependencies are found with
# file and dpkg-shlibdeps: without them cpack stops here and says what to install.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(BALANZ_FILE_COMMAND file)
  find_program(BALANZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT BALANZ_FILE_COMMAND OR NOT BALANZ_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "cpack -G DEB needs the Debian packages file and dpkg-dev "
                        "(sudo apt-get install file dpkg-dev)")
  endif()
endif()
