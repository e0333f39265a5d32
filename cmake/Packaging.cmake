# The Debian package is made by CPack from the same install rules as
# `cmake --install`, so the package and a plain install cannot drift apart.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pavlon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pavlon authors")
set(CPACK_PACKAGE_CONTACT "Pavlon authors <pavlon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard history with its own shortcuts for every clip")
set(CPACK_PACKAGE_DESCRIPTION
  "Pavlon keeps a numbered list of clipboard snapshots (clips) in the tray of\n"
  "an X11 desktop. Every clip keeps each format the copying program offered,\n"
  "byte for byte, and can carry its own global Copy, Cut and Paste shortcuts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pavlon.example.org)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries are found by dpkg-shlibdeps. Qt loads its X11 platform plugin at
# run time, which no linker reference shows, so that one is named here; the
# Korean interface needs a CJK font, a Wayland session Qt's Wayland plugin.
# Qt's TIFF plugin makes the TIFF of a picture kept as its PNG again.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-wayland")
include(CPack)
