# The Debian package: cmake --build build --target package (or cpack in the
# build folder) writes build/quillvault_<version>_amd64.deb with the two
# programs, the help book, the .desktop file and the icons. Its dependencies
# come from the programs' shared libraries; libcurl, which the programs open
# at run time, is declared by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillvault)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessaly Software")
set(CPACK_PACKAGE_CONTACT "Tessaly Software <support@tessaly-software.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Offline backup of QuickBooks Online company data")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillvault keeps an offline copy of a company's QuickBooks Online books: every record as XML, JSON or CSV files with a manifest, and the attached files. A desktop program and a command-line twin (quillvault-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 | libcurl3-gnutls")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
