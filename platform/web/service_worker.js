// The page's service worker: the site's own files, kept at install, answer from the cache
// at once and are fetched again behind it for the next time; every other request (a linked
// picture) goes to the network as without a worker.
"use strict";
const Cache = "pcxview-@VERSION@";
const Files = @FILES@;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(Cache).then((cache) => cache.addAll(Files)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== Cache).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page itself under every query (?picture=), and each of the site's other files.
function keptAs(request) {
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== location.origin) return null;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return null;
  const file = url.pathname.slice(scope.pathname.length);
  if (file === "" || file === "index.html") return "index.html";
  return Files.includes(file) ? file : null;
}

self.addEventListener("fetch", (event) => {
  const file = keptAs(event.request);
  if (file === null) return;
  event.respondWith(caches.open(Cache).then(async (cache) => {
    const kept = await cache.match(file);
    const fresh = fetch(file, { cache: "no-cache" }).then((response) => {
      if (response.ok) cache.put(file, response.clone());
      return response;
    });
    if (kept === undefined) return fresh;
    event.waitUntil(fresh.catch(() => undefined));
    return kept;
  }));
});
