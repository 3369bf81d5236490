# The Debian package: `cmake --build BUILD --target package` writes
# quarvel_<version>_<arch>.deb into BUILD. CPack installs the project under /usr in a staging
# folder (strips the program, keeps the modes of 0644 files and 0755 folders) and asks
# dpkg-shlibdeps (dpkg-dev) for the libraries the program needs.
set(QUARVEL_PACKAGE_MAINTAINER "Quarvel developers <packaging@quarvel.org>" CACHE STRING
    "Maintainer field and change-log signature of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "The Quarvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast disk space analyser with a treemap")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Wayland sessions need Qt's Wayland platform; pkexec reads devices the user may not open;
# xdg-open opens items and GIO's launcher starts the applications of "Open With...".
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pkexec, xdg-utils, libglib2.0-bin")
# The Chinese and Japanese catalogues need a CJK font; desktops set up for those languages
# have one, so it is only suggested.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk")
# The summary above is the first line of the Description field; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quarvel reads a folder, a mounted file system, an NTFS volume or disk image
(decoded straight from its Master File Table), an MFT dump or a CSV/TSV file
list into an in-memory tree of every file and folder, and shows where the
space goes: a folder tree with sizes and counts, totals per file type, a
cushion-shaded treemap, the largest files and their duplicates.
.
With export switches it runs without a window: it scans, writes a CSV file
list, a file-type CSV, a PNG treemap or an MFT dump, and exits.")

include(CPack)
