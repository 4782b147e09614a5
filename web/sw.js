// The page's files for a visit with the network off. The build writes its
// own name into kBuild, so that a new build's worker replaces the old caches
// on the first visit that reaches it. Each file is asked for again with the
// server ('no-cache'), so that a stale copy never goes in under a new name,
// and one already loaded costs only the question.
const kBuild = 'VELTA_PAGE_BUILD';
const kCache = `velta-page-${kBuild}`;
const kFiles = [
  './',
  'index.html',
  'page.css',
  'page.js',
  'results.js',
  'xterm.css',
  'xterm.js',
  'addon-fit.js',
  'velta.js',
  'velta.wasm',
  'manifest.webmanifest',
  'icon.svg',
  'velta.1.txt',
];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) =>
        cache
          .addAll(kFiles.map((file) => new Request(file, { cache: 'no-cache' })))
          .then(() => keepOnlyARunnableProgram(cache)),
      )
      .then(() => self.skipWaiting()),
  );
});

// A damaged velta.wasm is not kept, or the page's Retry would be answered
// with it until the next build: the install fails instead, and the page and
// the next visit fetch the program afresh.
async function keepOnlyARunnableProgram(cache) {
  const program = await cache.match('velta.wasm');
  if (WebAssembly.validate(new Uint8Array(await program.arrayBuffer()))) return;
  await caches.delete(kCache);
  throw new Error('velta.wasm is damaged');
}

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names.filter((name) => name.startsWith('velta-page-') && name !== kCache).map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

// The page's own files from the cache, a query such as ?slow=3 ignored for
// the page itself; anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
      .then((cached) => cached || fetch(request)),
  );
});
