// The page around the PC (emulated_pc.js): where its picture comes from (the bundled one, a
// file chosen or dropped, a picture of the page's own site: site_pictures.js), the canvas and
// text screen it is shown on, what the run's end shows, and the key, click or tap that ends
// its wait. Its last lines start the page.

// Both gzipped.
const ModuleBase64 = "@MODULE_BASE64@";
const SampleBase64 = "@SAMPLE_BASE64@";
const SampleName = "Pic002.Pcx";

// Code page 437 as the display shows it, with the glyphs of the control codes.
const Cp437 = Array.from(
  "\u0020\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" +
  "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc" +
  " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\u2302" +
  "\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5" +
  "\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192" +
  "\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb" +
  "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510" +
  "\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567" +
  "\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580" +
  "\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229" +
  "\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0");

// A name typed on a UTF-8 system shows as typed, as on Linux: a well-formed sequence of a
// printable character is one character; every other byte is its code page 437 glyph.
function utf8Length(cells, at) {
  const lead = cells[at];
  const length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
    : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  if (length === 0 || at + length > cells.length) return 0;
  let codePoint = lead & (0x7f >> length);
  for (let i = 1; i < length; ++i) {
    if ((cells[at + i] & 0xc0) !== 0x80) return 0;
    codePoint = (codePoint << 6) | (cells[at + i] & 0x3f);
  }
  if (codePoint < [0, 0, 0x80, 0x800, 0x10000][length] || codePoint > 0x10ffff) return 0;
  if (codePoint < 0xa0 || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return 0;
  // Line and paragraph separators and the bidirectional controls rearrange what follows.
  if (codePoint === 0x2028 || codePoint === 0x2029 || (codePoint >= 0x200e && codePoint <= 0x200f) ||
      (codePoint >= 0x202a && codePoint <= 0x202e) || (codePoint >= 0x2066 && codePoint <= 0x2069))
    return 0;
  return length;
}

// The name as the program is given it: one word of UTF-8, since a page has no shell to
// quote it with, so every blank or control character in it becomes "_".
function nameBytes(name) {
  return new TextEncoder().encode(name.replace(/[\u0000-\u0020]/g, "_"));
}

const page = {
  canvas: document.getElementById("picture"),
  screen: document.getElementById("screen"),
  stdout: document.getElementById("stdout"),
  note: document.getElementById("note"),
  waiting: document.getElementById("waiting"),
  chooser: document.getElementById("chooser"),
  again: document.getElementById("again"),
  exit: document.getElementById("exit"),
};
const context = page.canvas.getContext("2d", { alpha: false });
const image = context.createImageData(FrameWidth, FrameHeight);
const pixels = new Uint32Array(image.data.buffer);
const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

async function unpack(base64) {
  const raw = atob(base64);
  const packed = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) packed[i] = raw.charCodeAt(i);
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}
const compiled = unpack(ModuleBase64).then((bytes) => WebAssembly.compile(bytes));

let current = null;  // the run the page shows

// Page 0's 25 rows as text; the attributes become classes of the style sheet.
function showScreen(cells) {
  const allChars = cells.filter((_, i) => i % 2 === 0), allAttrs = cells.filter((_, i) => i % 2 === 1);
  const rows = [];
  for (let row = 0; row < Rows; ++row) {
    const start = row * Columns;
    const chars = allChars.subarray(start, start + Columns);
    const attrs = allAttrs.subarray(start, start + Columns);
    const pieces = [];
    for (let col = 0; col < Columns;) {
      const n = chars[col] >= 0x80 ? utf8Length(chars, col) : 0;
      const text = n > 0 ? new TextDecoder().decode(chars.subarray(col, col + n)) : Cp437[chars[col]];
      const attr = attrs[col];
      const last = pieces[pieces.length - 1];
      if (last !== undefined && last.attr === attr) last.text += text;
      else pieces.push({ attr, text });
      col += n > 0 ? n : 1;
    }
    rows.push(pieces);
  }
  // The blank rows under the last one with text, in a span of their own that a narrow window
  // leaves out.
  const blankRow = (row) => allChars.subarray(row * Columns, (row + 1) * Columns).every((c) => c === 0x20 || c === 0) &&
    allAttrs.subarray(row * Columns, (row + 1) * Columns).every((a) => (a & 0x70) === 0);
  let shownRows = Rows;
  while (shownRows > 0 && blankRow(shownRows - 1)) --shownRows;
  const nodes = [], tail = [];
  rows.forEach((pieces, row) => {
    const into = row > 0 && row >= shownRows ? tail : nodes;
    if (row > 0) into.push(document.createTextNode("\n"));
    for (const { attr, text } of pieces) {
      if (attr === 7) {
        into.push(document.createTextNode(text));
      } else {
        const span = document.createElement("span");
        span.className = `f${attr & 15} b${(attr >> 4) & 7}`;
        span.textContent = text;
        into.push(span);
      }
    }
  });
  if (tail.length > 0) {
    const span = document.createElement("span");
    span.className = "tail";
    span.append(...tail);
    nodes.push(span);
  }
  page.screen.replaceChildren(...nodes);
}

function showMonitor(graphics) {
  page.canvas.hidden = !graphics;
  page.screen.hidden = graphics;
}

// The note is a live region: a screen reader says what it comes to hold, a notice when it
// can, an error (an alert) at once.
function say(text, kind = "status") {
  page.note.setAttribute("role", kind);
  page.note.textContent = text;
}
const warn = (text) => say(text, "alert");

// The picture waits for its key, or has had it: the canvas is named for what it shows, and
// the prompt, a live region too, is said when it comes.
let pictureName = "";
function showKeyWait(waiting) {
  const picture = `${pictureName || "The picture"}, 320 × 200`;
  page.canvas.setAttribute("aria-label", waiting ? `${picture}; a key ends the picture` : picture);
  page.waiting.textContent = waiting ? "Press a key or click the picture." : "";
  // In a window too low for the page's title above it (a large zoom), the picture is
  // brought into view.
  if (waiting) page.canvas.scrollIntoView({ block: "nearest", inline: "nearest" });
}

function begin(file, tail, bytesAt) {
  delete document.body.dataset.exitCode;
  delete document.body.dataset.paintMs;
  document.body.dataset.state = "loading";
  page.stdout.textContent = "";
  page.exit.textContent = "";
  page.screen.replaceChildren();
  document.body.classList.remove("blank");
  page.again.hidden = true;
  const shown = tail.length > 0 ? tail : file === null ? new Uint8Array(0) : file.name;
  // Isolated, as on the text screen: a bidirectional control in the name turns nothing
  // around beyond it.
  pictureName = new TextDecoder().decode(shown);
  document.title = shown.length > 0 ? `\u2068${pictureName}\u2069 – pcxview` : "pcxview";
  showKeyWait(false);
  const run = new Run(file, tail, bytesAt);
  current = run;
  run.start();
}

// The picture asked for last is the one that runs, whichever is read first.
let asked = 0;

// The largest picture the page takes into memory, from disk or from its site: far beyond
// any 320 x 200 picture, and within what every browser gives a page.
const LargestFile = 64 * 1024 * 1024;

function megabytes(bytes) {
  return `${(bytes / (1024 * 1024)).toFixed(bytes < 10 * 1024 * 1024 ? 1 : 0)} MB`;
}

// A file the user chose or dropped: read here, sent nowhere.
async function openLocal(file, note = "") {
  abandonFetch();
  usersFile = true;
  const ticket = ++asked;
  say(note);
  const name = nameBytes(file.name);
  current = null;
  document.body.dataset.state = "loading";
  let data = null;
  if (file.size > LargestFile) {
    warn(`${note}${note && " "}${file.name} is ${megabytes(file.size)}, more than this page reads ` +
        `(${megabytes(LargestFile)}): it runs as a file that is not there.`);
  } else {
    try {
      data = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      warn(`${note}${note && " "}The browser could not read ${file.name}.`);
    }
  }
  if (ticket === asked) begin(data === null ? null : { name, data }, name, performance.now());
}

// A key, a click or a tap ends the program's wait.
const ModifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock",
  "NumLock", "ScrollLock", "Fn", "FnLock", "Hyper", "Super", "Symbol", "SymbolLock", "OS",
  "Dead", "Process", "Unidentified"]);
const NamedKeys = { Enter: 13, Escape: 27, Backspace: 8 };
function keyCode(event) {
  const key = event.key;
  if (key in NamedKeys) return NamedKeys[key];
  if (Array.from(key).length !== 1) return 0;  // a key without a character: "ArrowUp", "F1"
  const c = key.codePointAt(0);
  if (event.ctrlKey && /^[a-z@[\\\]^_]$/i.test(key)) return key.toUpperCase().charCodeAt(0) & 0x1f;
  if (c < 0x80) return c;
  const index = Cp437.indexOf(key, 0x80);
  return index > 0 ? index : 0;
}
// Zoom, tabs, history, find, the menus: with Alt or Meta, or with Ctrl on anything but a
// letter or the few signs that make a control code (Ctrl+C gives 3, as on DOS), a key is
// the browser's. AltGr, which some systems report as Ctrl and Alt, types its character.
let endingPress = false;  // a press ended the wait; its click and menu are swallowed
function browsersKey(event) {
  if (event.getModifierState && event.getModifierState("AltGraph")) return false;
  if (event.altKey || event.metaKey) return true;
  return event.ctrlKey && !/^[a-z@[\\\]^_]$/i.test(event.key);
}
// The keys that work the page's controls, as on every page: Tab and Shift+Tab move the focus,
// Enter and Space act on the control that has it (the chooser opens, the button is pressed).
function controlsKey(event) {
  if (event.key === "Tab") return true;
  const focused = document.activeElement;
  return (event.key === "Enter" || event.key === " ") && focused !== null &&
    focused.matches("button, input, select, textarea, a[href]");
}
document.addEventListener("keydown", (event) => {
  endingPress = false;
  if (ModifierKeys.has(event.key) || browsersKey(event) || controlsKey(event)) return;
  if (fetching !== null) {
    fetching.abandon();
    event.preventDefault();
    return;
  }
  if (current === null) return;
  if (current.key(keyCode(event)) && !event.ctrlKey) event.preventDefault();
});
// A press anywhere but on the page's own controls, which open another picture, with any
// button. What it ends brings up the button for another picture, maybe under the finger:
// the rest of that press (its click, its context menu) goes nowhere.
document.addEventListener("pointerdown", (event) => {
  endingPress = false;
  if (current === null || event.target.closest("label, button") !== null) return;
  if (current.key(0)) {
    endingPress = true;
    event.preventDefault();
  }
});
for (const type of ["click", "auxclick", "contextmenu"]) {
  window.addEventListener(type, (event) => {
    if (!endingPress) return;
    if (type !== "contextmenu") endingPress = false;
    event.preventDefault();
    event.stopPropagation();
  }, true);
}
page.again.addEventListener("click", () => page.chooser.click());

page.chooser.addEventListener("change", () => {
  if (page.chooser.files.length > 0) openLocal(page.chooser.files[0]);
  page.chooser.value = "";
});
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dropping");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dropping");
  const files = event.dataTransfer.files;
  if (files.length > 1) {
    openLocal(files[0], `${files.length} files were dropped; only the first, ${files[0].name}, runs.`);
  } else if (files.length > 0) {
    openLocal(files[0]);
  }
});

// An installed page given files from the desktop (where the browser can): as of several
// dropped, the first runs.
if ("launchQueue" in window) {
  window.launchQueue.setConsumer(async (launch) => {
    if (launch.files.length === 0) return;
    const file = await launch.files[0].getFile();
    openLocal(file, launch.files.length > 1
      ? `${launch.files.length} files were opened; only the first, ${file.name}, runs.` : "");
  });
}

// Offline, a page of a site (kept by its service worker) still runs what it holds; it says so.
const OfflineNote = "This page is offline: it shows the bundled picture and the files chosen or dropped here; " +
  "a picture of its site (?picture=) needs the network.";
function sayIfOffline() {
  if (!navigator.onLine && location.protocol !== "file:" && fetching === null) say(OfflineNote);
}
window.addEventListener("offline", sayIfOffline);
window.addEventListener("online", () => { if (page.note.textContent === OfflineNote) say(""); });

// A new version of the site, kept by its new service worker, takes over this page: the page
// loads it at once while nothing of the user's would be lost (a file they gave, a run they
// have seen end), and says otherwise that it comes with the next load.
let usersFile = false;
if ("serviceWorker" in navigator && navigator.serviceWorker.controller !== null) {
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    if (!usersFile && document.body.dataset.state !== "ended" && document.body.dataset.state !== "stopped") {
      location.reload();
    } else {
      say("A new version of pcxview is ready: it opens at the next load of this page.");
    }
  });
}

const link = new URLSearchParams(location.search).get("picture");
if (link !== null && link !== "") {
  openLink(link);
} else {
  sayIfOffline();
  // The bundled picture, in the drive under the name the program opens by default.
  const ticket = ++asked;
  unpack(SampleBase64).then((data) => {
    if (ticket !== asked) return;
    begin({ name: new TextEncoder().encode(SampleName), data }, new Uint8Array(0), performance.now());
  }, (e) => warn(`This browser cannot unpack the bundled picture: ${e.message}`));
}
