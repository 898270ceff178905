# `cpack -G DEB` in the build folder: one Debian package of the four
# programs, their manual pages and misedit's desktop entry and icon. The run-time
# dependencies are found by dpkg-shlibdeps from the libraries the programs
# link against.
set(CPACK_PACKAGE_NAME "mission-tools")
set(CPACK_PACKAGE_VENDOR "Mission tools developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Mission editor, patch applier, tile converter and companion tool for a falling-block puzzle game")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Mission tools developers <mission-tools@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
