# Installers: `make package` builds tovra_<version>_<arch>.deb and tovra-<version>-1.<arch>.rpm
# with the three programs, the desktop entry, the document MIME type, the thumbnailer entry and
# the icons. Library dependencies are read from the binaries (dpkg-shlibdeps, rpm's automatic
# requirements); the tools the programs start are declared here.
include(GNUInstallDirs)
if(TARGET tovra-analyze)
  install(TARGETS tovra-analyze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TOVRA_PACKAGE_MAINTAINER "Tovra <packages@tovra.invalid>" CACHE STRING
    "Maintainer named in the installers (a deployment setting)")

set(CPACK_GENERATOR "DEB;RPM")
set(CPACK_PACKAGE_NAME "tovra")
set(CPACK_PACKAGE_VENDOR "Tovra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TOVRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fault-tree analysis: cut sets, probabilities, importance, dynamic gates")
set(CPACK_PACKAGE_DESCRIPTION
    "Tovra builds fault trees in a graphical editor and analyses them: minimal cut and path sets, exact top-event probability on a binary decision diagram, Monte Carlo estimates, importance measures, mean time to failure, unreliability curves and Markov analysis of dynamic gates. Includes the command-line engine tovra-analyze and a thumbnailer for file managers.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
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
set(CPACK_RPM_PACKAGE_LICENSE "Proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Engineering")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")  # no /usr/lib/.build-id links
set(CPACK_RPM_PACKAGE_REQUIRES "xdg-utils, shared-mime-info")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/icons /usr/share/icons/hicolor
    /usr/share/icons/hicolor/128x128 /usr/share/icons/hicolor/128x128/apps
    /usr/share/icons/hicolor/256x256 /usr/share/icons/hicolor/256x256/apps
    /usr/share/mime /usr/share/mime/packages /usr/share/thumbnailers)

include(CPack)
