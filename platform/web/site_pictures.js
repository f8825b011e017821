// Pictures of the page's own site (?picture=NAME): fetched from the site alone, within a time
// and a size, and when one does not come, the word for why, which the page says. The page
// (page_controls.js, after this file) runs what comes, or a file that is not there.

// How long a picture of the page's own site may take to come, and when the page says that
// it is on its way.
const FetchTimeoutMs = 30000, FetchNoticeMs = 500;

// The fetch under way, if any: a key or another picture abandons it.
let fetching = null;

function abandonFetch() {
  if (fetching !== null) fetching.abandon();
}

function brokePartWay(claimed) {
  const all = claimed > 0 ? `all ${claimed.toLocaleString("en")} bytes of the picture` : "the whole picture";
  return `the connection broke part-way, before ${all} had come`;
}

// The body of a response, refused unread when it says it is larger than the page reads and
// given up as soon as it grows past that. Returns the bytes, or a word on why there are none.
async function bodyOf(response, controller) {
  const claimed = Number(response.headers.get("Content-Length"));
  if (claimed > LargestFile) {
    controller.abort();
    return { why: `the picture is ${megabytes(claimed)}, more than this page reads (${megabytes(LargestFile)})` };
  }
  if (response.body === null) return { data: new Uint8Array(0) };
  const reader = response.body.getReader();
  const pieces = [];
  let length = 0;
  for (;;) {
    let done, value;
    try {
      ({ done, value } = await reader.read());
    } catch (e) {
      if (controller.signal.aborted) throw e;  // the page gave it up: its reason holds
      return { why: brokePartWay(claimed) };
    }
    if (done) break;
    length += value.length;
    if (length > LargestFile) {
      controller.abort();
      return { why: `the picture is more than this page reads (${megabytes(LargestFile)})` };
    }
    pieces.push(value);
  }
  // Some browsers end a body cut short as if it were whole: its length, unless the site
  // compressed it, is the one the site claimed.
  const encoding = response.headers.get("Content-Encoding");
  if (claimed > 0 && length < claimed && (encoding === null || encoding === "identity")) return { why: brokePartWay(claimed) };
  const data = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) { data.set(piece, at); at += piece.length; }
  return { data };
}

// Fetches a picture of the page's own site; gives its bytes, or a word on why there are none.
async function fetchPicture(url, shownName) {
  const controller = new AbortController();
  let ending = null;  // why the page ended the fetch itself
  const end = (why) => { if (ending === null) { ending = why; controller.abort(); } };
  fetching = { abandon: () => end("abandoned") };
  document.body.dataset.state = "loading";
  const notice = setTimeout(() => {
    document.body.dataset.state = "fetching";
    say(`Fetching ${shownName}… (a key gives up the wait)`);
  }, FetchNoticeMs);
  const timeout = setTimeout(() => end("timeout"), FetchTimeoutMs);
  try {
    const response = await fetch(url, { credentials: "same-origin", signal: controller.signal });
    if (new URL(response.url).origin !== location.origin) return { why: "the picture's link leads to another site" };
    if (!response.ok) {
      controller.abort();
      return { why: `the site answered ${response.status}${response.statusText && " " + response.statusText}` };
    }
    return await bodyOf(response, controller);
  } catch (e) {
    if (ending === "abandoned") return { why: "the wait for it was given up" };
    if (ending === "timeout") return { why: `the site did not send it within ${FetchTimeoutMs / 1000} seconds` };
    // A redirect to another site is refused by the page's policy and fails as the network
    // does; asked again without following it, the site's answer shows which it was.
    try {
      const again = await fetch(url, { credentials: "same-origin", redirect: "manual", signal: controller.signal });
      if (again.type === "opaqueredirect") return { why: "the picture's link leads to another site" };
    } catch (e2) { /* no answer either way */ }
    if (ending === "abandoned") return { why: "the wait for it was given up" };
    if (!navigator.onLine) return { why: "the page is offline, and a picture of its site needs the network" };
    return { why: "no answer from the site (no network, or the server is down)" };
  } finally {
    clearTimeout(notice);
    clearTimeout(timeout);
    fetching = null;
  }
}

// ?picture=URL: a picture of this page's own site. A page opened from a file cannot fetch
// (the browser refuses it); a picture that cannot be fetched is a file that is not there.
async function openLink(link) {
  const ticket = ++asked;
  let url = null;
  try { url = new URL(link, location.href); } catch (e) { /* not a URL: nothing to fetch */ }
  const path = url === null ? link : url.pathname;
  let base = path.slice(path.lastIndexOf("/") + 1);
  try { base = decodeURIComponent(base); } catch (e) { /* kept as written */ }
  const name = nameBytes(base === "" ? link : base);
  let data = null;
  if (location.protocol === "file:") {
    warn("This page was opened from a file, and browsers fetch nothing for such a page: " +
        "choose the picture or drop it here instead.");
  } else if (url === null || url.origin !== location.origin) {
    warn("Only pictures from this page's own site are fetched: choose the picture or drop it here instead.");
  } else {
    const got = await fetchPicture(url, base === "" ? link : base);
    if (ticket !== asked) return;
    if (got.data !== undefined) {
      say("");
      data = got.data;
    } else {
      warn(`The picture was not fetched: ${got.why}. It runs as a file that is not there.`);
    }
  }
  if (ticket !== asked) return;
  begin(data === null ? null : { name, data }, name, data === null ? undefined : performance.now());
}
