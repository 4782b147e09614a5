# Writes the page's offline worker (WORKER) to OUTPUT with the build's name:
# the first 16 hex digits of a SHA-256 over the digests of FILES.
set(digests "")
foreach(file IN LISTS FILES)
  file(SHA256 ${file} digest)
  string(APPEND digests ${digest})
endforeach()
string(SHA256 build "${digests}")
string(SUBSTRING ${build} 0 16 build)
file(READ ${WORKER} worker)
string(REPLACE "VELTA_PAGE_BUILD" "${build}" worker "${worker}")
file(WRITE ${OUTPUT} "${worker}")
