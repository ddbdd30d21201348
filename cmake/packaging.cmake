# `cpack -G DEB` in the build tree: glemu_VERSION_ARCH.deb with everything `cmake --install`
# lays out, under /usr, in the shape Debian's tools (lintian) expect.
include(GNUInstallDirs)

# The maintainer of the package and of its changelog entry: DEBFULLNAME and DEBEMAIL, as
# Debian's own tools take them, when both are set at the first configure.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(_maintainer "Glemu developers <glemu@users.noreply.github.com>")
endif()
set(GLEMU_PACKAGE_MAINTAINER "${_maintainer}" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\"")
if(NOT GLEMU_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$"
   OR GLEMU_PACKAGE_MAINTAINER MATCHES "@localhost")
  message(FATAL_ERROR "GLEMU_PACKAGE_MAINTAINER must be \"Name <user@host.domain>\", not "
                      "\"${GLEMU_PACKAGE_MAINTAINER}\"")
endif()

# Debian's documents of the package: the machine-readable copyright file and the changelog of
# a native package, compressed as dh_installchangelogs does (gzip -9n, no name or time stamp).
set(_doc "${CMAKE_INSTALL_DATAROOTDIR}/doc/glemu")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" "${CMAKE_BINARY_DIR}/changelog"
               @ONLY)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/changelog.gz"
  COMMAND gzip -9n -c "${CMAKE_BINARY_DIR}/changelog" > "${CMAKE_BINARY_DIR}/changelog.gz"
  DEPENDS "${CMAKE_BINARY_DIR}/changelog" VERBATIM)
set(_docs "${CMAKE_BINARY_DIR}/changelog.gz")

# Man pages from their scdoc sources, compressed.
find_program(GLEMU_SCDOC scdoc)
set(_man_pages)
if(GLEMU_SCDOC)
  foreach(_page glemu glemu-page glemu-thumbnailer)
    set(_source "${CMAKE_SOURCE_DIR}/docs/man/${_page}.1.scd")
    set(_out "${CMAKE_BINARY_DIR}/man/${_page}.1.gz")
    add_custom_command(OUTPUT "${_out}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
      COMMAND sh -c "\"$0\" < \"$1\" | gzip -9n > \"$2\"" "${GLEMU_SCDOC}" "${_source}" "${_out}"
      DEPENDS "${_source}" VERBATIM)
    list(APPEND _man_pages "${_out}")
  endforeach()
else()
  message(WARNING "scdoc not found: the man pages are not built (scripts/setup-deps.sh installs it)")
endif()
add_custom_target(glemu_documents ALL DEPENDS ${_docs} ${_man_pages})
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" "${CMAKE_BINARY_DIR}/changelog.gz"
        DESTINATION "${_doc}")
# What lintian reports about the package that is so by design, each with its reason.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME glemu)
if(_man_pages)
  install(FILES ${_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

# Stripped as dh_strip does when the install strips (CPack does): without symbols, and without
# the .comment and .note sections. Last of the install rules, so every binary is in place.
install(CODE "set(_glemu_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP AND _glemu_strip)
    foreach(_entry IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      set(_file "$ENV{DESTDIR}${_entry}")
      if(EXISTS "${_file}" AND NOT IS_SYMLINK "${_file}" AND NOT IS_DIRECTORY "${_file}")
        file(READ "${_file}" _magic LIMIT 4 HEX)
        if(_magic STREQUAL "7f454c46")
          execute_process(COMMAND "${_glemu_strip}" --remove-section=.comment
                                  --remove-section=.note --strip-unneeded "${_file}"
                          RESULT_VARIABLE _status)
          if(NOT _status EQUAL 0)
            message(FATAL_ERROR "strip failed on ${_file}")
          endif()
        endif()
      endif()
    endforeach()
  endif()
]])

set(CPACK_PACKAGE_NAME glemu)
set(CPACK_PACKAGE_VENDOR "Glemu")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${GLEMU_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "thumbnails of Xara, CMX, Illustrator and CorelDRAW drawings")
# Lines of at most 80 characters, as the control file's extended description wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Glemu shows the preview pictures stored in Xara (.xar), Corel Presentation\n"
    "Exchange (.cmx), Adobe Illustrator (.ai) and CorelDRAW (.cdr) drawings as a\n"
    "page of thumbnails, drawing Corel drawings that carry none in a limited helper\n"
    "process. glemu-page builds the same page without a window, and\n"
    "glemu-thumbnailer and a KIO plugin give file managers the same previews.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLEMU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/glemu/glemu")
# Library dependencies come from the binaries themselves, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
# The MIME database, the menu's desktop database and the icon cache are rebuilt by the
# packages that own them, through their file triggers on these folders.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
