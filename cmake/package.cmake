# The Debian package, `cpack -G DEB` in a build directory (scripts/package.sh does it all).
# It holds everything the project installs, so each program's own install rules decide
# what goes in.
set(BREVORA_MAINTAINER "The Brevora developers <brevora@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevora)
set(CPACK_PACKAGE_VENDOR "The Brevora developers")
set(CPACK_PACKAGE_CONTACT "${BREVORA_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/brevora/brevora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn long web addresses into short links and back")
set(CPACK_PACKAGE_DESCRIPTION
    "Brevora turns a long web address into a short link through one of three public\n\
shortening services, and resolves a short link back to the address it redirects to.\n\
It comes as a small desktop window and a command-line companion, brevora-cli.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from the binaries, the window program's private HTTP module
# (lib/brevora/libbrevora-http.so, opened at its first request) among them: the module
# links libcurl and OpenSSL, the program itself does not. The window also needs a font with
# Chinese glyphs, Qt's X11 platform plugin (the Qt libraries only recommend it) and the
# hicolor theme's index, without which Qt finds no icon in it. brevora-cli's link signals
# read the public suffix list through libpsl (libicu72 and libpsl5 come from the binary):
# libpsl only recommends the system's copy of the list, publicsuffix, which Debian keeps
# up to date between releases of the library; without it the list compiled into the
# library is used, as old as the library itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wqy-microhei, qt6-qpa-plugins, hicolor-icon-theme, publicsuffix")

include(CPack)
