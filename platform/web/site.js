// The page as an installable application: on a site, the service worker keeps the site's
// files so that the page opens with no network; an installed page opens .pcx files through
// the browser's launch queue (page_controls.js takes them).
"use strict";
if ("serviceWorker" in navigator && location.protocol !== "file:") {
  navigator.serviceWorker.register("service_worker.js").catch((e) => console.warn(`Offline use not available: ${e.message}`));
}
