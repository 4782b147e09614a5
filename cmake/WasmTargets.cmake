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
  -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['velta_page_next_key','velta_page_let_run','velta_page_pause']"
  # Only the paths to those waits are rebuilt for unwinding, so that the
  # evaluator keeps its speed; the one indirect call among them is the line
  # input's call of its reader.
  -sASYNCIFY_IGNORE_INDIRECT=1 "-sASYNCIFY_ADD=['main','velta::RunSearch*','velta::ReadTargetCount*','velta::ReadNumberLine*']"
  "-sEXPORTED_RUNTIME_METHODS=['FS']" -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576 -sASYNCIFY_STACK_SIZE=65536
  "SHELL:--js-library ${VELTA_WASM_HOST_LIBRARY}")
set_property(TARGET velta_page APPEND PROPERTY LINK_DEPENDS ${VELTA_WASM_HOST_LIBRARY})

# The page's own files and the terminal widget, pinned by web/package-lock.json.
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

set(VELTA_PAGE_SOURCES index.html page.js)
set(VELTA_PAGE_FILES "")
foreach(file IN LISTS VELTA_PAGE_SOURCES)
  add_custom_command(OUTPUT ${VELTA_PAGE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${VELTA_PAGE_DIR}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  list(APPEND VELTA_PAGE_FILES ${VELTA_PAGE_DIR}/${file})
endforeach()
set(VELTA_XTERM_DIR ${VELTA_NPM_DIR}/node_modules/@xterm/xterm)
add_custom_command(OUTPUT ${VELTA_PAGE_DIR}/xterm.js ${VELTA_PAGE_DIR}/xterm.css
  COMMAND ${CMAKE_COMMAND} -E copy ${VELTA_XTERM_DIR}/lib/xterm.js ${VELTA_PAGE_DIR}/xterm.js
  COMMAND ${CMAKE_COMMAND} -E copy ${VELTA_XTERM_DIR}/css/xterm.css ${VELTA_PAGE_DIR}/xterm.css
  DEPENDS ${VELTA_NPM_STAMP})
list(APPEND VELTA_PAGE_FILES ${VELTA_PAGE_DIR}/xterm.js ${VELTA_PAGE_DIR}/xterm.css)
add_custom_target(velta_web ALL DEPENDS ${VELTA_PAGE_FILES} velta_page)

# The browser tests, beside the tools npm ci installed for them.
set(VELTA_BROWSER_TESTS page.test.mjs native-pty.py)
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
  add_test(NAME BrowserPage
    COMMAND ${NODE_EXECUTABLE} --test ${VELTA_NPM_DIR}/test/page.test.mjs)
  set_tests_properties(BrowserPage PROPERTIES TIMEOUT 600 ENVIRONMENT
    "VELTA_WEB_DIR=${VELTA_PAGE_DIR};VELTA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;VELTA_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;VELTA_NATIVE_BINARY=${VELTA_NATIVE_BINARY}")
endif()
