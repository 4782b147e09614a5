# Packages of what the install step puts in place: `cpack -G DEB` in the
# build tree makes a Debian package of the two programs and their manual
# pages under /usr; the Windows build makes a zip of the two .exe files, the
# README and the manual pages as text.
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

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME velta-${VELTA_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
