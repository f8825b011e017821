// pcxview in a page. The program is the same as on Linux and DOS, compiled to WebAssembly;
// this script is the PC it runs on: DOS file services on the picture the page was given, the
// video BIOS's 80 x 25 text screen, and a VGA (the DAC, Input Status #1, the mode 13h frame
// buffer) shown on a canvas. Each run is a fresh instance of the module, one pass through the
// program: where the program waits (its key, the retrace before the palette upload) the module
// is unwound by Asyncify and rewound when the wait is over.
"use strict";
(() => {
  // Both gzipped.
  const ModuleBase64 = "@MODULE_BASE64@";
  const SampleBase64 = "@SAMPLE_BASE64@";
  const SampleName = "Pic002.Pcx";

  // DOS error codes the page can give.
  const InvalidFunction = 1, FileNotFound = 2, AccessDenied = 5, InvalidHandle = 6,
    InvalidAccessCode = 12, DiskReadError = 100;
  const FirstFileHandle = 5;  // 0 to 4 are DOS's own
  const DacWriteIndexPort = 0x3c8, DacDataPort = 0x3c9, InputStatus1Port = 0x3da;
  const VerticalRetrace = 0x08;
  const FrameWidth = 320, FrameHeight = 200, VideoMemoryBytes = 0x10000;
  const Columns = 80, Rows = 25, Pages = 8, PageCells = 2048;  // a page is 4 KB of video memory
  const Asyncify = { Normal: 0, Unwinding: 1, Rewinding: 2 };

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

  function sameIgnoringAsciiCase(a, b) {
    if (a.length !== b.length) return false;
    const lower = (c) => (c >= 0x41 && c <= 0x5a ? c + 0x20 : c);
    return a.every((c, i) => lower(c) === lower(b[i]));
  }

  // A page of blanks in light grey on black.
  const BlankPage = new Uint8Array(PageCells * 2).map((_, i) => (i % 2 === 0 ? 0x20 : 7));

  class RunEnd {
    constructor(code) { this.code = code; }
  }

  // What a suspending import returns instead of a value: start(resume) is called once the
  // module is unwound, and resume(value) continues the run with the import's result.
  class Wait {
    constructor(start) { this.start = start; }
  }

  const page = {
    canvas: document.getElementById("picture"),
    screen: document.getElementById("screen"),
    stdout: document.getElementById("stdout"),
    note: document.getElementById("note"),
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

  // One run of the program on one picture (or none: the drive is then empty).
  class Run {
    constructor(file, tail, bytesAt) {
      this.file = file;        // { name: bytes, data: bytes } or null
      this.tail = tail;        // the command tail's bytes
      this.bytesAt = bytesAt;  // when the picture's bytes were in the page
      this.handles = new Map();
      this.output = [];
      this.mode = 0x03;
      this.frame = new Uint8Array(VideoMemoryBytes);
      this.dac = new Uint8Array(768);
      this.dacIndex = 0;
      this.dacStep = 0;
      this.inRetrace = false;
      this.cells = Array.from({ length: Pages }, () => new Uint8Array(PageCells * 2));
      this.cursors = Array.from({ length: Pages }, () => ({ row: 0, col: 0 }));
      this.clearText();
    }

    async start() {
      let module;
      try {
        module = await compiled;
      } catch (e) {
        return this.stopped(e);  // a browser without WebAssembly or gzip streams
      }
      if (current !== this) return;
      // At once, not in a task of its own: the module is small.
      this.exports = new WebAssembly.Instance(module, { page: this.imports() }).exports;
      this.unwound = this.exports.unwound_stack();
      this.unwoundBytes = this.exports.unwound_stack_bytes();
      document.body.dataset.state = "running";
      this.enter();
    }

    memory() { return new Uint8Array(this.exports.memory.buffer); }
    view() { return new DataView(this.exports.memory.buffer); }

    // Runs the module, from its start or from where it waited, until it ends or waits again.
    enter() {
      try {
        this.exports.run();
      } catch (e) {
        if (e instanceof RunEnd) return this.end(e.code);
        this.stopped(e);
        return;
      }
      if (this.exports.asyncify_get_state() !== Asyncify.Unwinding)
        return this.stopped(new Error("the program returned"));
      this.exports.asyncify_stop_unwind();
      const wait = this.wait;
      this.wait = null;
      wait.start((value) => {
        if (current !== this) return;
        this.resumed = value;
        this.exports.asyncify_start_rewind(this.unwound);
        this.enter();
      });
    }

    // An import that may wait: on the way back in, it gives the value the wait ended with.
    suspending(importFunction) {
      return (...args) => {
        if (this.exports.asyncify_get_state() === Asyncify.Rewinding) {
          this.exports.asyncify_stop_rewind();
          return this.resumed;
        }
        const result = importFunction(...args);
        if (!(result instanceof Wait)) return result;
        const view = this.view();
        view.setUint32(this.unwound, this.unwound + 8, true);
        view.setUint32(this.unwound + 4, this.unwound + this.unwoundBytes, true);
        this.wait = result;
        this.exports.asyncify_start_unwind(this.unwound);
        return 0;
      };
    }

    imports() {
      return {
        open_file: (name, access, handle) => this.openFile(name, access, handle),
        read_file: (handle, buffer, count, got) => this.readFile(handle, buffer, count, got),
        write_file: (handle, buffer, count, written) => this.writeFile(handle, buffer, count, written),
        seek_file: (handle, method, offset, position) => this.seekFile(handle, method, offset, position),
        close_file: (handle) => this.closeFile(handle),
        direct_output: (ch) => { this.output.push(ch); },
        read_key: this.suspending(() => this.readKey()),
        get_time: (hour, minute, second, hundredths) => {
          const now = new Date();
          const memory = this.memory();
          memory[hour] = now.getHours();
          memory[minute] = now.getMinutes();
          memory[second] = now.getSeconds();
          memory[hundredths] = Math.floor(now.getMilliseconds() / 10);
        },
        command_tail: (buffer, capacity) => {
          const tail = this.tail.subarray(0, capacity);
          this.memory().set(tail, buffer);
          return tail.length;
        },
        exit: (code) => { throw new RunEnd(code); },
        set_mode: (mode) => this.setMode(mode & 0x7f),
        set_cursor: (pageNo, row, col) => {
          if (pageNo < Pages) this.cursors[pageNo] = { row, col };
        },
        write_char_attr: (ch, attr, pageNo, count) => this.writeCharAttr(ch, attr, pageNo, count),
        port_out: (port, value) => this.portOut(port, value),
        port_in: this.suspending((port) => this.portIn(port)),
        frame_write: (offset, source, count) => {
          const copied = Math.min(count, VideoMemoryBytes - offset);
          this.frame.set(this.memory().subarray(source, source + copied), offset);
        },
      };
    }

    // ---- DOS file services: the drive holds the one picture, read-only.

    openFile(namePointer, access, handlePointer) {
      if (access > 2) return InvalidAccessCode;
      const memory = this.memory();
      let end = namePointer;
      while (memory[end] !== 0) ++end;
      const name = Array.from(memory.subarray(namePointer, end));
      if (this.file === null || !sameIgnoringAsciiCase(name, Array.from(this.file.name))) return FileNotFound;
      if (access !== 0) return AccessDenied;
      let handle = FirstFileHandle;
      while (this.handles.has(handle)) ++handle;
      this.handles.set(handle, { position: 0 });
      this.view().setUint16(handlePointer, handle, true);
      return 0;
    }

    readFile(handle, buffer, count, gotPointer) {
      const open = this.handles.get(handle);
      if (open === undefined) return InvalidHandle;
      const data = this.file.data;
      const from = Math.min(open.position, data.length);
      const got = Math.min(count, data.length - from);
      this.memory().set(data.subarray(from, from + got), buffer);
      open.position += got;
      this.view().setUint16(gotPointer, got, true);
      return 0;
    }

    // Standard output and standard error both reach the page's output; the picture is
    // read-only.
    writeFile(handle, buffer, count, writtenPointer) {
      if (handle === 1 || handle === 2) {
        for (const byte of this.memory().subarray(buffer, buffer + count)) this.output.push(byte);
      } else {
        return this.handles.has(handle) ? AccessDenied : InvalidHandle;
      }
      this.view().setUint16(writtenPointer, count, true);
      return 0;
    }

    // From the start the 32 bits are a position without sign; from elsewhere a signed
    // distance. A position before the start fails as it does on Linux.
    seekFile(handle, method, offset, positionPointer) {
      const open = this.handles.get(handle);
      if (open === undefined) return InvalidHandle;
      if (method > 2) return InvalidFunction;
      const base = [0, open.position, this.file.data.length][method];
      const position = method === 0 ? offset >>> 0 : base + (offset | 0);
      if (position < 0) return DiskReadError;
      open.position = position;
      this.view().setUint32(positionPointer, position >>> 0, true);
      return 0;
    }

    closeFile(handle) {
      return this.handles.delete(handle) ? 0 : InvalidHandle;
    }

    // ---- The key: any key with a character gives its code, one without gives 0; a click or a
    // tap gives 0. Shift, Ctrl and Alt alone give nothing.

    readKey() {
      this.draw();
      this.timePaint();
      document.body.dataset.state = "key";
      return new Wait((resume) => { this.keyCame = resume; });
    }

    // The picture is painted with the frame it was drawn in, right after the frame's
    // callbacks: a message posted in one arrives once the frame is painted. The time from the
    // moment the picture's bytes were in the page is kept in the page's dataset (paintMs).
    timePaint() {
      const afterPaint = () => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          if (current === this && this.bytesAt !== undefined)
            document.body.dataset.paintMs = (performance.now() - this.bytesAt).toFixed(1);
        };
        channel.port2.postMessage(0);
      };
      if (this.inRetrace) afterPaint();
      else requestAnimationFrame(afterPaint);
    }

    key(code) {
      const resume = this.keyCame;
      if (resume === undefined) return false;
      this.keyCame = undefined;
      document.body.dataset.state = "running";
      resume(code);
      return true;
    }

    // ---- The video BIOS: every mode set clears the screen and homes each page's cursor.

    clearText() {
      for (const cells of this.cells) cells.set(BlankPage);
      for (const cursor of this.cursors) { cursor.row = 0; cursor.col = 0; }
    }

    setMode(mode) {
      this.mode = mode;
      this.clearText();
      if (mode === 0x13) {
        // Mode 13h starts black: only colour 0 shows before the program loads its own, and
        // the frame is all colour 0.
        this.frame.fill(0);
        this.dac.fill(0);
        this.dacIndex = this.dacStep = 0;
        context.fillStyle = "#000";
        context.fillRect(0, 0, FrameWidth, FrameHeight);
      }
      showMonitor(mode === 0x13);
    }

    // As the BIOS does, a column past the row's end writes on into the next row.
    writeCharAttr(ch, attr, pageNo, count) {
      if (pageNo >= Pages) return;
      const { row, col } = this.cursors[pageNo];
      const cells = this.cells[pageNo];
      for (let i = row * Columns + col, n = 0; n < count && i < PageCells; ++i, ++n) {
        cells[2 * i] = ch;
        cells[2 * i + 1] = attr;
      }
    }

    // ---- The VGA.

    portOut(port, value) {
      if (port === DacDataPort) {
        this.dac[this.dacIndex * 3 + this.dacStep] = value & 0x3f;
        if (++this.dacStep === 3) {
          this.dacStep = 0;
          this.dacIndex = (this.dacIndex + 1) & 0xff;
        }
      } else if (port === DacWriteIndexPort) {
        this.dacIndex = value;
        this.dacStep = 0;
      }
    }

    // The vertical retrace follows the browser's frames: it is under way while the page
    // handles a frame. Outside one the bit reads 0, and the read takes until the next frame
    // begins, so that the program's wait for the bit costs at most one frame and no busy loop.
    portIn(port) {
      if (port === DacWriteIndexPort) return this.dacIndex;
      if (port !== InputStatus1Port) return 0xff;
      if (this.inRetrace) return VerticalRetrace;
      document.body.dataset.state = "retrace";
      return new Wait((resume) => {
        requestAnimationFrame(() => {
          this.inRetrace = true;
          document.body.dataset.state = "running";
          try {
            resume(0);
          } finally {
            this.inRetrace = false;
          }
        });
      });
    }

    // The frame in the DAC's colours, each 6-bit value widened to 8 bits as the VGA shows it.
    draw() {
      const colours = new Uint32Array(256);
      const widen = (v) => (v << 2) | (v >> 4);
      for (let i = 0; i < 256; ++i) {
        const r = widen(this.dac[3 * i]), g = widen(this.dac[3 * i + 1]), b = widen(this.dac[3 * i + 2]);
        colours[i] = littleEndian ? (0xff000000 | (b << 16) | (g << 8) | r) >>> 0
          : ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
      }
      for (let i = 0; i < FrameWidth * FrameHeight; ++i) pixels[i] = colours[this.frame[i]];
      context.putImageData(image, 0, 0);
    }

    // ---- The end of the run: the text screen, what the program wrote, the exit code.

    end(code) {
      showScreen(this.cells[0]);
      showMonitor(this.mode === 0x13);
      if (this.mode === 0x13) this.draw();
      // Byte for byte, CR LF line ends included.
      page.stdout.textContent = this.output.map((byte) => String.fromCharCode(byte)).join("");
      page.exit.textContent = `Exit code ${code}`;
      const blank = this.cells[0].every((c, i) => i % 2 === 1 || c === 0x20 || c === 0);
      document.body.classList.toggle("blank", this.mode !== 0x13 && blank);
      document.body.dataset.state = "ended";
      document.body.dataset.exitCode = String(code);
      page.again.hidden = false;
    }

    stopped(error) {
      document.body.dataset.state = "stopped";
      say(`The program stopped: ${error.message}`);
      console.error(error);
    }
  }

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
    const nodes = [];
    rows.forEach((pieces, row) => {
      for (const { attr, text } of pieces) {
        if (attr === 7) {
          nodes.push(document.createTextNode(text));
        } else {
          const span = document.createElement("span");
          span.className = `f${attr & 15} b${(attr >> 4) & 7}`;
          span.textContent = text;
          nodes.push(span);
        }
      }
      if (row < Rows - 1) nodes.push(document.createTextNode("\n"));
    });
    page.screen.replaceChildren(...nodes);
  }

  function showMonitor(graphics) {
    page.canvas.hidden = !graphics;
    page.screen.hidden = graphics;
  }

  function say(text) {
    page.note.textContent = text;
    page.note.hidden = text === "";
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
    document.title = shown.length > 0 ? `\u2068${new TextDecoder().decode(shown)}\u2069 – pcxview` : "pcxview";
    const run = new Run(file, tail, bytesAt);
    current = run;
    run.start();
  }

  // The picture asked for last is the one that runs, whichever is read first.
  let asked = 0;

  // The largest picture the page takes into memory, from disk or from its site: far beyond
  // any 320 x 200 picture, and within what every browser gives a page.
  const LargestFile = 64 * 1024 * 1024;
  // How long a picture of the page's own site may take to come, and when the page says that
  // it is on its way.
  const FetchTimeoutMs = 30000, FetchNoticeMs = 500;

  function megabytes(bytes) {
    return `${(bytes / (1024 * 1024)).toFixed(bytes < 10 * 1024 * 1024 ? 1 : 0)} MB`;
  }

  // The fetch under way, if any: a key or another picture abandons it.
  let fetching = null;

  function abandonFetch() {
    if (fetching !== null) fetching.abandon();
  }

  // A file the user chose or dropped: read here, sent nowhere.
  async function openLocal(file, note = "") {
    abandonFetch();
    const ticket = ++asked;
    say(note);
    const name = nameBytes(file.name);
    current = null;
    document.body.dataset.state = "loading";
    let data = null;
    if (file.size > LargestFile) {
      say(`${note}${note && " "}${file.name} is ${megabytes(file.size)}, more than this page reads ` +
          `(${megabytes(LargestFile)}): it runs as a file that is not there.`);
    } else {
      try {
        data = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        say(`${note}${note && " "}The browser could not read ${file.name}.`);
      }
    }
    if (ticket === asked) begin(data === null ? null : { name, data }, name, performance.now());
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
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > LargestFile) {
        controller.abort();
        return { why: `the picture is more than this page reads (${megabytes(LargestFile)})` };
      }
      pieces.push(value);
    }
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
      say("This page was opened from a file, and browsers fetch nothing for such a page: " +
          "choose the picture or drop it here instead.");
    } else if (url === null || url.origin !== location.origin) {
      say("Only pictures from this page's own site are fetched: choose the picture or drop it here instead.");
    } else {
      const got = await fetchPicture(url, base === "" ? link : base);
      if (ticket !== asked) return;
      if (got.data !== undefined) {
        say("");
        data = got.data;
      } else {
        say(`The picture was not fetched: ${got.why}. It runs as a file that is not there.`);
      }
    }
    if (ticket !== asked) return;
    begin(data === null ? null : { name, data }, name, data === null ? undefined : performance.now());
  }

  // A key, a click or a tap ends the program's wait.
  const ModifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock",
    "NumLock", "ScrollLock", "Fn", "FnLock", "Hyper", "Super", "Symbol", "SymbolLock", "OS",
    "Dead", "Process", "Unidentified"]);
  const NamedKeys = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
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
  document.addEventListener("keydown", (event) => {
    endingPress = false;
    if (ModifierKeys.has(event.key) || browsersKey(event)) return;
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

  const link = new URLSearchParams(location.search).get("picture");
  if (link !== null && link !== "") {
    openLink(link);
  } else {
    // The bundled picture, in the drive under the name the program opens by default.
    const ticket = ++asked;
    unpack(SampleBase64).then((data) => {
      if (ticket !== asked) return;
      begin({ name: new TextEncoder().encode(SampleName), data }, new Uint8Array(0), performance.now());
    }, (e) => say(`This browser cannot unpack the bundled picture: ${e.message}`));
  }
})();
