# Read by cpack before it makes a package. A Debian package installs under /usr, and the menu
# entry names its data folder from the prefix the build was configured with: the two must agree.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "The Debian package installs under /usr, but this build was configured for "
        "${CPACK_PACKAGING_INSTALL_PREFIX}, which its menu entry names. Configure it with "
        "-DCMAKE_INSTALL_PREFIX=/usr and run cpack again.")
endif()
