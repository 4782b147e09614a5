# The WebAssembly build: velta.js and velta-eval.js (each with its .wasm) and
# the tests for node, and the page in web/ for a browser.
set(VELTA_WASM_HOST_LIBRARY ${PROJECT_SOURCE_DIR}/src/runtime/console/HostWasm.js)
set(VELTA_WASM_NODE_PRE ${PROJECT_SOURCE_DIR}/src/runtime/console/HostNodeWasm.pre.js)

# A program for node: the host's files and streams as they are (NODERAWFS),
# compiled at start so that node 20 runs it at once, its exit status node's.
add_library(velta_wasm_node INTERFACE)
target_link_options(velta_wasm_node INTERFACE
  -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 "SHELL:--js-library ${VELTA_WASM_HOST_LIBRARY}"
  "SHELL:--pre-js ${VELTA_WASM_NODE_PRE}")
set_property(TARGET velta_wasm_node APPEND PROPERTY
  INTERFACE_LINK_DEPENDS ${VELTA_WASM_HOST_LIBRARY} ${VELTA_WASM_NODE_PRE})
target_link_libraries(velta PRIVATE velta_wasm_node)
target_link_libraries(velta-eval PRIVATE velta_wasm_node)

# The page's program: the same entry point on the page's terminal. It waits for
# keys and lets the page run during the search by unwinding to the browser
# (Asyncify), which needs no cross-origin isolation: any static server will do.
# Each run is a fresh instance from createVelta, its files in memory.
set(VELTA_PAGE_DIR ${CMAKE_BINARY_DIR}/web)
add_executable(velta_page src/main.cpp)
target_link_libraries(velta_page PRIVATE velta_core)
set_target_properties(velta_page PROPERTIES OUTPUT_NAME velta RUNTIME_OUTPUT_DIRECTORY ${VELTA_PAGE_DIR})
target_link_options(velta_page PRIVATE
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createVelta -sEXIT_RUNTIME=1
  -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['velta_page_next_key','velta_page_give_turn','velta_page_pause']"
  # Only the paths to those waits are rebuilt for unwinding, so that the
  # evaluator keeps its speed. The one indirect call among them is the line
  # input's call of its reader; it sits in main, since the optimiser folds the
  # chain of single callers RunSearch, ReadTargetCount and ReadNumberLine into
  # it, so main is the function named here (the wasm stage fails on a name that
  # matches nothing).
  -sASYNCIFY_IGNORE_INDIRECT=1 "-sASYNCIFY_ADD=['main']"
  "-sEXPORTED_RUNTIME_METHODS=['FS']" -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576 -sASYNCIFY_STACK_SIZE=65536
  "SHELL:--js-library ${VELTA_WASM_HOST_LIBRARY}")
set_property(TARGET velta_page APPEND PROPERTY LINK_DEPENDS ${VELTA_WASM_HOST_LIBRARY})
# The report's name, as the build defines it, for the page that offers the
# report: Module.veltaReportName.
set(VELTA_PAGE_PRE ${CMAKE_BINARY_DIR}/velta-page.pre.js)
file(WRITE ${VELTA_PAGE_PRE} "Module['veltaReportName'] = '${VELTA_REPORT_NAME}';\n")
target_link_options(velta_page PRIVATE "SHELL:--pre-js ${VELTA_PAGE_PRE}")
set_property(TARGET velta_page APPEND PROPERTY LINK_DEPENDS ${VELTA_PAGE_PRE})

# The terminal widget and the page's tools, pinned by web/package-lock.json.
find_program(NPM_EXECUTABLE npm REQUIRED)
set(VELTA_NPM_DIR ${CMAKE_BINARY_DIR}/npm)
set(VELTA_NPM_STAMP ${VELTA_NPM_DIR}/node_modules/.package-lock.json)
add_custom_command(OUTPUT ${VELTA_NPM_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTA_NPM_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json
          ${PROJECT_SOURCE_DIR}/web/package-lock.json ${VELTA_NPM_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${VELTA_NPM_DIR} ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
  DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
  COMMENT "npm ci: the terminal widget and the browser tests' tools")

# The page's own files, the terminal widget with its fit addon, and the
# manual page as text.
set(VELTA_PAGE_SOURCES index.html page.css page.js results.js manifest.webmanifest icon.svg)
set(VELTA_PAGE_FILES "")
foreach(file IN LISTS VELTA_PAGE_SOURCES)
  add_custom_command(OUTPUT ${VELTA_PAGE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${VELTA_PAGE_DIR}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  list(APPEND VELTA_PAGE_FILES ${VELTA_PAGE_DIR}/${file})
endforeach()
set(VELTA_XTERM_DIR ${VELTA_NPM_DIR}/node_modules/@xterm)
add_custom_command(OUTPUT ${VELTA_PAGE_DIR}/xterm.js ${VELTA_PAGE_DIR}/xterm.css ${VELTA_PAGE_DIR}/addon-fit.js
  COMMAND ${CMAKE_COMMAND} -E copy ${VELTA_XTERM_DIR}/xterm/lib/xterm.js ${VELTA_PAGE_DIR}/xterm.js
  COMMAND ${CMAKE_COMMAND} -E copy ${VELTA_XTERM_DIR}/xterm/css/xterm.css ${VELTA_PAGE_DIR}/xterm.css
  COMMAND ${CMAKE_COMMAND} -E copy ${VELTA_XTERM_DIR}/addon-fit/lib/addon-fit.js ${VELTA_PAGE_DIR}/addon-fit.js
  DEPENDS ${VELTA_NPM_STAMP})
list(APPEND VELTA_PAGE_FILES ${VELTA_PAGE_DIR}/xterm.js ${VELTA_PAGE_DIR}/xterm.css ${VELTA_PAGE_DIR}/addon-fit.js)
find_program(VELTA_GROFF groff REQUIRED)
add_custom_command(OUTPUT ${VELTA_PAGE_DIR}/velta.1.txt
  COMMAND ${VELTA_GROFF} -man -Tutf8 -rcR=1 -rLL=78n -P-c -P-b -P-u ${CMAKE_BINARY_DIR}/man/velta.1 > ${VELTA_PAGE_DIR}/velta.1.txt
  DEPENDS ${CMAKE_BINARY_DIR}/man/velta.1
  VERBATIM)
list(APPEND VELTA_PAGE_FILES ${VELTA_PAGE_DIR}/velta.1.txt)

# The offline worker, named by a digest of every other file of the page, so
# that a new build replaces the caches of the old one. Then compressed copies
# of the large files for servers that serve them, and a zip of the whole page
# for any static host; neither is part of the page.
set(VELTA_PAGE_PROGRAM ${VELTA_PAGE_DIR}/velta.js ${VELTA_PAGE_DIR}/velta.wasm)
add_custom_command(OUTPUT ${VELTA_PAGE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DWORKER=${PROJECT_SOURCE_DIR}/web/sw.js -DOUTPUT=${VELTA_PAGE_DIR}/sw.js
          "-DFILES=${VELTA_PAGE_FILES};${VELTA_PAGE_PROGRAM}" -P ${PROJECT_SOURCE_DIR}/cmake/PageWorker.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/web/sw.js ${PROJECT_SOURCE_DIR}/cmake/PageWorker.cmake ${VELTA_PAGE_FILES} velta_page
  VERBATIM)
find_program(VELTA_GZIP gzip REQUIRED)
set(VELTA_PAGE_LARGE velta.wasm velta.js xterm.js)
set(VELTA_PAGE_COMPRESSED "")
foreach(file IN LISTS VELTA_PAGE_LARGE)
  add_custom_command(OUTPUT ${VELTA_PAGE_DIR}/${file}.gz
    COMMAND ${VELTA_GZIP} -9 -n -k -f ${VELTA_PAGE_DIR}/${file}
    DEPENDS ${VELTA_PAGE_DIR}/${file} velta_page)
  list(APPEND VELTA_PAGE_COMPRESSED ${VELTA_PAGE_DIR}/${file}.gz)
endforeach()
set(VELTA_PAGE_ZIP ${CMAKE_BINARY_DIR}/velta-page.zip)
set(VELTA_PAGE_ZIPPED ${VELTA_PAGE_SOURCES} xterm.js xterm.css addon-fit.js velta.1.txt velta.js velta.wasm sw.js)
add_custom_command(OUTPUT ${VELTA_PAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${VELTA_PAGE_DIR} ${CMAKE_COMMAND} -E tar cf ${VELTA_PAGE_ZIP} --format=zip ${VELTA_PAGE_ZIPPED}
  DEPENDS ${VELTA_PAGE_FILES} ${VELTA_PAGE_DIR}/sw.js velta_page)
add_custom_target(velta_web ALL DEPENDS ${VELTA_PAGE_FILES} ${VELTA_PAGE_DIR}/sw.js ${VELTA_PAGE_COMPRESSED} ${VELTA_PAGE_ZIP} velta_page)

# The browser tests, beside the tools npm ci installed for them.
set(VELTA_BROWSER_TESTS browser.mjs page.test.mjs native-pty.py)
set(VELTA_BROWSER_TEST_FILES "")
foreach(file IN LISTS VELTA_BROWSER_TESTS)
  add_custom_command(OUTPUT ${VELTA_NPM_DIR}/test/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/test/${file} ${VELTA_NPM_DIR}/test/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/test/${file} ${VELTA_NPM_STAMP})
  list(APPEND VELTA_BROWSER_TEST_FILES ${VELTA_NPM_DIR}/test/${file})
endforeach()
add_custom_target(velta_browser_tests ALL DEPENDS ${VELTA_BROWSER_TEST_FILES})

# The native program whose bytes on a pseudo-terminal the page must repeat.
set(VELTA_NATIVE_BINARY ${PROJECT_SOURCE_DIR}/build/velta CACHE FILEPATH
    "A native velta for the browser tests' byte comparison")
if(VELTA_TESTS)
  enable_testing()
  find_program(NODE_EXECUTABLE node REQUIRED)
  set(VELTA_BROWSER_ENVIRONMENT "VELTA_WEB_DIR=${VELTA_PAGE_DIR}" "VELTA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
      "VELTA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots" "VELTA_NATIVE_BINARY=${VELTA_NATIVE_BINARY}")
  add_test(NAME BrowserPage
    COMMAND ${NODE_EXECUTABLE} --test ${VELTA_NPM_DIR}/test/page.test.mjs)
  set_tests_properties(BrowserPage PROPERTIES TIMEOUT 600 ENVIRONMENT "${VELTA_BROWSER_ENVIRONMENT}")
  # The byte comparisons on their own, reported as skipped without a native
  # program to compare with.
  add_test(NAME BrowserNativeBytes
    COMMAND ${NODE_EXECUTABLE} --test ${VELTA_NPM_DIR}/test/page.test.mjs)
  set_tests_properties(BrowserNativeBytes PROPERTIES TIMEOUT 600 SKIP_REGULAR_EXPRESSION "# SKIP"
    ENVIRONMENT "${VELTA_BROWSER_ENVIRONMENT};VELTA_BROWSER_TESTS=native")
  # Each alone: each starts two browsers, and the page's time checks (a break
  # heard, the results view built, within 100 ms) should not share two cores
  # with the other tests.
  set_tests_properties(BrowserPage BrowserNativeBytes PROPERTIES RUN_SERIAL TRUE)
endif()
