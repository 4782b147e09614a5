# Packages of what the install step puts in place: `cpack -G DEB` in the
# build tree makes a Debian package of the two programs and their manual
# pages under /usr, with the copyright and changelog that Debian asks for;
# the Windows build makes a zip of the two .exe files, the README and the
# manual pages as text.
set(CPACK_PACKAGE_NAME velta)
set(CPACK_PACKAGE_VERSION ${VELTA_VERSION})
set(CPACK_PACKAGE_VENDOR "Velta")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds an expression of four 4s for every whole number up to a limit")
set(CPACK_PACKAGE_CONTACT "Velta developers <velta@example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")

# Debian: the dependencies come from the libraries the programs link
# (dpkg-shlibdeps, in dpkg-dev).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Below the summary line, which CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "velta reads one number N from 24 to 8192 and, for every whole number from 1\n"
    "to N, searches 17 x 32000 expressions made of exactly four 4s for the first\n"
    "one whose value is exactly that number. It echoes each solution as it is\n"
    "found and writes the report ${VELTA_REPORT_NAME} in the current directory.\n"
    "velta-eval evaluates expression texts exactly as the search does.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")

# cpack installs into its staging tree what the build made; it builds only
# what the package holds first (the two programs, and on Windows the manual
# pages as text), not everything as a plain install would, which is the test
# suite too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(packagedTargets velta velta-eval)
if(TARGET velta_manual_text)
  list(APPEND packagedTargets velta_manual_text)
endif()
string(JOIN " " packagedTargets ${packagedTargets})
set(CPACK_INSTALL_COMMANDS "${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${packagedTargets}")

if(NOT WIN32)
  # What Debian asks of every package: the copyright, and the changelog of a
  # package with a release of its own, compressed as the manual pages are.
  find_program(VELTA_GZIP gzip REQUIRED)
  configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
  execute_process(COMMAND ${VELTA_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/changelog.Debian
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES cmake/debian/lintian-overrides RENAME velta
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
  # Those go into the package alone, not into a plain install: one package of
  # both components.
  set(CPACK_COMPONENTS_ALL Unspecified debian)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME velta-${VELTA_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
