# `cpack -G DEB` in the build tree: glemu_VERSION_ARCH.deb with everything `cmake --install`
# lays out, under /usr.
set(CPACK_PACKAGE_NAME glemu)
set(CPACK_PACKAGE_VENDOR "Glemu")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Thumbnails of Xara, CMX, Illustrator and CorelDRAW drawings")
set(CPACK_PACKAGE_DESCRIPTION
    "Glemu shows the preview pictures stored in Xara (.xar), Corel Presentation Exchange\n(.cmx), Adobe Illustrator (.ai) and CorelDRAW (.cdr) drawings as a page of thumbnails,\ndrawing Corel drawings that carry none in a limited helper process, builds the same page\nheadless (glemu-page), and gives file managers the same previews (glemu-thumbnailer).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Glemu developers <glemu@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binaries themselves, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
# The MIME database, the menu's desktop database and the icon cache are rebuilt by the
# packages that own them, through their file triggers on these folders.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
