# Installers: `make package` builds tovra_<version>_<arch>.deb and tovra-<version>-1.<arch>.rpm
# with the three programs, the desktop entry, the document MIME type, the thumbnailer entry, the
# icons, the sample document and the copyright file. Library dependencies are read from the binaries (dpkg-shlibdeps, rpm's automatic
# requirements); the tools the programs start are declared here.
include(GNUInstallDirs)
if(TARGET tovra-analyze)
  install(TARGETS tovra-analyze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TOVRA_PACKAGE_MAINTAINER "Tovra <packages@tovra.invalid>" CACHE STRING
    "Maintainer named in the installers (a deployment setting)")
# The licence the project is distributed under: the .rpm's License and the copyright file.
set(TOVRA_PACKAGE_LICENSE "Proprietary")

set(CPACK_GENERATOR "DEB;RPM")
set(CPACK_PACKAGE_NAME "tovra")
set(CPACK_PACKAGE_VENDOR "Tovra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TOVRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fault-tree analysis: cut sets, probabilities, importance, dynamic gates")
# The long description, in lines of at most 80 columns (Debian's control files want them so).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tovra builds fault trees in a graphical editor and analyses them: minimal\n"
    "cut and path sets, exact top-event probability on a binary decision diagram,\n"
    "Monte Carlo estimates, importance measures, mean time to failure,\n"
    "unreliability curves and Markov analysis of dynamic gates. Its interface is\n"
    "in Chinese. Includes the command-line engine tovra-analyze, a thumbnailer\n"
    "for file managers and a sample document.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Debian's shared-doc-folder copyright file, and the same file in the .rpm: the project's
# licence, then the notices of the third-party components the built-in interface bundles (their
# list is written by the interface's build).
set(TOVRA_COPYRIGHT ${PROJECT_BINARY_DIR}/packaging/copyright)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright.head @ONLY)
if(TARGET tovra)
  add_custom_command(
    OUTPUT ${TOVRA_COPYRIGHT}
    COMMAND ${CMAKE_COMMAND} -DHEAD=${PROJECT_BINARY_DIR}/packaging/copyright.head
            -DNOTICES=${PROJECT_SOURCE_DIR}/ui/dist/.vite/license.md -DOUT=${TOVRA_COPYRIGHT}
            -P ${PROJECT_SOURCE_DIR}/packaging/copyright.cmake
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/copyright.head ${PROJECT_SOURCE_DIR}/packaging/copyright.cmake
            ${PROJECT_BINARY_DIR}/app/ui-dist.stamp
    COMMENT "Writing the packages' copyright file"
    VERBATIM)
  add_custom_target(tovra_copyright ALL DEPENDS ${TOVRA_COPYRIGHT})
  add_dependencies(tovra_copyright tovra)  # the interface's build writes the notices
else()
  configure_file(${PROJECT_BINARY_DIR}/packaging/copyright.head ${TOVRA_COPYRIGHT} COPYONLY)
endif()
install(FILES ${TOVRA_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A sample document, named in the README.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/samples/pump-station.tov
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tovra/samples)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")

# Debian: xdg-open opens links and installers; the MIME database and the icon cache are
# refreshed by their packages' triggers.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnome-keyring")

# RPM: the same, with the system folders left to their owners.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "${TOVRA_PACKAGE_LICENSE}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Engineering")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
# No /usr/lib/.build-id links; the maintainer as the package's Packager.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define packager ${TOVRA_PACKAGE_MAINTAINER}")
set(CPACK_RPM_PACKAGE_REQUIRES "xdg-utils, shared-mime-info")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/icons /usr/share/icons/hicolor
    /usr/share/icons/hicolor/128x128 /usr/share/icons/hicolor/128x128/apps
    /usr/share/icons/hicolor/256x256 /usr/share/icons/hicolor/256x256/apps
    /usr/share/mime /usr/share/mime/packages /usr/share/thumbnailers /usr/share/doc)

include(CPack)
