# The wine prefix that the cross-built tests run in, made once before the first
# test executable is built: discovering its tests starts it under wine, and the
# first start in a new prefix takes seconds.
set(VELTA_WINE_STAMP ${CMAKE_BINARY_DIR}/wine-prefix.stamp)
add_custom_command(
  OUTPUT ${VELTA_WINE_STAMP}
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
  COMMAND ${CMAKE_COMMAND} -E touch ${VELTA_WINE_STAMP}
  COMMENT "Creating the wine prefix for the tests"
  VERBATIM)
add_custom_target(velta_wine_prefix DEPENDS ${VELTA_WINE_STAMP})
