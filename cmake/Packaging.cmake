# `cpack -G DEB` in a build folder makes quilltex_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME quilltex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quilltex developers")
set(CPACK_PACKAGE_CONTACT "The Quilltex developers <quilltex@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns GIF pictures into text art")
set(CPACK_PACKAGE_DESCRIPTION
    "Quilltex reads the first image of a GIF file, cuts it into 8 x 14 character\n"
    "cells and replaces every cell by the printable character whose glyph agrees\n"
    "with it in the most pixels, writing a plain text file. A live full-screen\n"
    "display shows the work.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
include(CPack)
