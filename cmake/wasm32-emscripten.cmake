# WebAssembly with Debian's emscripten. The programs and the tests are built
# for node, which runs them as the build's emulator (emscripten's own emulator
# line carries a flag that node 20 refuses); the page is built for a browser.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node CACHE FILEPATH "node runs the built programs" FORCE)

