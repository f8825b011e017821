// The PC that pcxview runs on in the page. The program is the same as on Linux and DOS,
// compiled to WebAssembly; this is its platform: DOS file services on the picture the page was
// given, the video BIOS's 80 x 25 text screen, and a VGA (the DAC, Input Status #1, the mode
// 13h frame buffer) shown on the page's canvas. Each run is a fresh instance of the module, one
// pass through the program: where the program waits (its key, the retrace before the palette
// upload) the module is unwound by Asyncify and rewound when the wait is over.
//
// make_page.py puts this file, site_pictures.js and page_controls.js, in that order, into one
// wrapper: a run shows itself through the page's showScreen, showMonitor, showKeyWait, warn
// and canvas, and the page's `current` says which run it shows.

// DOS error codes the page can give.
const InvalidFunction = 1, FileNotFound = 2, AccessDenied = 5, InvalidHandle = 6,
  InvalidAccessCode = 12, DiskReadError = 100;
const FirstFileHandle = 5;  // 0 to 4 are DOS's own
const DacWriteIndexPort = 0x3c8, DacDataPort = 0x3c9, InputStatus1Port = 0x3da;
const VerticalRetrace = 0x08;
const FrameWidth = 320, FrameHeight = 200, VideoMemoryBytes = 0x10000;
const Columns = 80, Rows = 25, Pages = 8, PageCells = 2048;  // a page is 4 KB of video memory
const Asyncify = { Normal: 0, Unwinding: 1, Rewinding: 2 };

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
    showKeyWait(true);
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
    showKeyWait(false);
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
    warn(`The program stopped: ${error.message}`);
    console.error(error);
  }
}
