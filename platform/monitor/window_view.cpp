// The window: the 320 x 200 frame at 4:3 (each pixel 1.2 times taller than wide, as a VGA
// monitor shows mode 13h), scaled nearest-neighbour with black bars, and the keyboard.
//
// SDL2 is loaded with dlopen when the window opens, never linked: a run without a display
// must not pay for it. Its headers give the types and the functions' signatures.
#include "platform/monitor/window_view.h"

#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host_common/png_file.h"
#include "platform/monitor/shown_picture.h"

namespace {

#define SDL_FUNCTIONS(X)                                                                      \
  X(SDL_SetHint) X(SDL_Init) X(SDL_Quit) X(SDL_GetError) X(SDL_GetDisplayUsableBounds)       \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowFlags) X(SDL_SetWindowFullscreen)  \
  X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_GetRendererOutputSize)                  \
  X(SDL_CreateTexture) X(SDL_UpdateTexture) X(SDL_SetRenderDrawColor) X(SDL_RenderClear)     \
  X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_WaitEvent) X(SDL_PushEvent)                   \
  X(SDL_RegisterEvents) X(SDL_StartTextInput)

struct SdlLibrary {
#define SDL_POINTER(Name) decltype(&::Name) Name;
  SDL_FUNCTIONS(SDL_POINTER)
#undef SDL_POINTER
};
SdlLibrary Sdl;
bool SdlLoaded;

bool LoadSdl() {
  if (SdlLoaded) return true;
  void* Library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (Library == nullptr) return false;
#define SDL_RESOLVE(Name)                                                       \
  Sdl.Name = reinterpret_cast<decltype(&::Name)>(dlsym(Library, #Name));        \
  if (Sdl.Name == nullptr) return false;
  SDL_FUNCTIONS(SDL_RESOLVE)
#undef SDL_RESOLVE
  SdlLoaded = true;
  return true;
}

SDL_Window* Window;
SDL_Renderer* Renderer;
SDL_Texture* Texture;
uint32_t Colours[256];  // the DAC as ARGB
uint32_t Pixels[FrameBytes];
bool DacChanged;
uint32_t StdinEvent;  // a byte of a redirected stdin, or its end (code -1)
bool StdinReaderStarted, StdinEnded;
unsigned ScreenshotNumber;

const int AspectWidth = 320, AspectHeight = 240;  // 4:3, pixels 1.2 tall

// "pcxview - NAME": the picture the program shows, from the command line it was given (one
// word is the name; anything else shows the default picture).
void MakeTitle(char* Title, size_t Size) {
  const uint8_t* Tail = reinterpret_cast<const uint8_t*>(ShownCommandTail());
  const size_t Length = strlen(ShownCommandTail());
  unsigned Words = 0, Start = 0, End = 0;
  for (unsigned I = 0; I < Length;) {
    if (Tail[I] <= ' ') {
      ++I;
      continue;
    }
    const unsigned WordStart = I;
    while (I < Length && Tail[I] > ' ') ++I;
    if (++Words == 1) Start = WordStart, End = I;
  }
  if (Words == 1)
    snprintf(Title, Size, "pcxview - %.*s", static_cast<int>(End - Start), Tail + Start);
  else
    snprintf(Title, Size, "pcxview - Pic002.Pcx");
}

// The largest whole multiple of 320 x 240 that leaves a tenth of the screen around it.
void DefaultSize(int* Width, int* Height) {
  SDL_Rect Usable;
  int Scale = 2;
  if (Sdl.SDL_GetDisplayUsableBounds(0, &Usable) == 0) {
    const int ByWidth = Usable.w * 9 / 10 / AspectWidth, ByHeight = Usable.h * 9 / 10 / AspectHeight;
    Scale = ByWidth < ByHeight ? ByWidth : ByHeight;
    if (Scale < 1) Scale = 1;
  }
  *Width = Scale * AspectWidth;
  *Height = Scale * AspectHeight;
}

uint32_t ColourOf(const DacEntry& Entry) {
  return 0xFF000000u | uint32_t{DacTo8Bit(Entry.Red)} << 16 | uint32_t{DacTo8Bit(Entry.Green)} << 8 |
         DacTo8Bit(Entry.Blue);
}

void ConvertFrame(unsigned From, unsigned Count) {
  const uint8_t* Frame = ShownFrame();
  for (unsigned I = From; I < From + Count; ++I) Pixels[I] = Colours[Frame[I]];
}

void TakeDac() {
  const DacEntry* Dac = ShownDac();
  for (unsigned I = 0; I < 256; ++I) Colours[I] = ColourOf(Dac[I]);
  DacChanged = false;
}

// The frame in the largest 4:3 area of the drawable (in pixels, for high-DPI screens),
// centred between black bars.
void Present() {
  if (DacChanged) {
    TakeDac();
    ConvertFrame(0, FrameBytes);
  }
  Sdl.SDL_UpdateTexture(Texture, nullptr, Pixels, FrameWidth * sizeof Pixels[0]);
  int Width, Height;
  if (Sdl.SDL_GetRendererOutputSize(Renderer, &Width, &Height) != 0) return;
  SDL_Rect Area;
  if (Width * AspectHeight > Height * AspectWidth) {
    Area.h = Height;
    Area.w = Height * AspectWidth / AspectHeight;
  } else {
    Area.w = Width;
    Area.h = Width * AspectHeight / AspectWidth;
  }
  Area.x = (Width - Area.w) / 2;
  Area.y = (Height - Area.h) / 2;
  Sdl.SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  Sdl.SDL_RenderClear(Renderer);
  Sdl.SDL_RenderCopy(Renderer, Texture, nullptr, &Area);
  Sdl.SDL_RenderPresent(Renderer);
}

void ToggleFullscreen() {
  const bool Full = (Sdl.SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  Sdl.SDL_SetWindowFullscreen(Window, Full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Present();
}

// The 320 x 200 frame as it is now, in the next free pcxview-NNNN.png of the current folder.
void SaveScreenshot() {
  while (ScreenshotNumber < 9999) {
    char Name[32];
    snprintf(Name, sizeof Name, "pcxview-%04u.png", ++ScreenshotNumber);
    const int Fd = open(Name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd < 0) {
      if (errno == EEXIST) continue;  // an earlier run's: keep it
      return;
    }
    const bool Written = WriteIndexedPng(Fd, ShownFrame(), FrameWidth, FrameHeight, ShownDac());
    if (close(Fd) != 0 || !Written) unlink(Name);
    return;
  }
}

// One byte of a redirected stdin, as the console would read it, posted to the window's event
// queue so that the wait stays a single SDL_WaitEvent.
void* ReadStdin(void*) {
  uint8_t Byte;
  ssize_t N;
  do N = read(0, &Byte, 1);
  while (N < 0 && errno == EINTR);
  SDL_Event Event = {};
  Event.type = StdinEvent;
  Event.user.code = N == 1 ? Byte : -1;
  Sdl.SDL_PushEvent(&Event);
  return nullptr;
}

void StartStdinReader() {
  if (StdinReaderStarted || StdinEnded || isatty(0)) return;
  pthread_t Thread;
  pthread_attr_t Attributes;
  pthread_attr_init(&Attributes);
  pthread_attr_setdetachstate(&Attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&Attributes, 64 * 1024);
  // The reader starts with every signal blocked: breaks are the main thread's to handle.
  sigset_t All, Before;
  sigfillset(&All);
  sigprocmask(SIG_BLOCK, &All, &Before);
  StdinReaderStarted = pthread_create(&Thread, &Attributes, ReadStdin, nullptr) == 0;
  sigprocmask(SIG_SETMASK, &Before, nullptr);
  pthread_attr_destroy(&Attributes);
}

bool IsModifier(SDL_Keycode Key) {
  switch (Key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
    case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_APPLICATION:
      return true;
    default:
      return false;
  }
}

// What DOS function 07h would return for a key press: its character, 0 for a key without
// one, or -1 when the character comes with the text event that follows (the keyboard
// layout's business) or the key gives nothing.
int KeyCode(const SDL_Keysym& Key) {
  if (IsModifier(Key.sym)) return -1;
  const bool Ctrl = (Key.mod & KMOD_CTRL) != 0, Alt = (Key.mod & KMOD_ALT) != 0;
  if (Ctrl && Key.sym >= SDLK_a && Key.sym <= SDLK_z) return Key.sym - SDLK_a + 1;
  if (Alt || Ctrl) return 0;  // DOS gives Alt and most Ctrl combinations as a scan code only
  switch (Key.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return '\r';
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_BACKSPACE: return '\b';
    case SDLK_TAB: return (Key.mod & KMOD_SHIFT) ? 0 : '\t';
    case SDLK_DELETE: return 0;
    default: break;
  }
  if ((Key.sym & SDLK_SCANCODE_MASK) == 0) return -1;  // a character key: its text follows
  // The keypad's digits and signs are characters while Num Lock is on.
  const bool KeypadCharacter = (Key.mod & KMOD_NUM) &&
      ((Key.sym >= SDLK_KP_1 && Key.sym <= SDLK_KP_PERIOD) || Key.sym == SDLK_KP_DIVIDE ||
       Key.sym == SDLK_KP_MULTIPLY || Key.sym == SDLK_KP_MINUS || Key.sym == SDLK_KP_PLUS);
  return KeypadCharacter ? -1 : 0;
}

// The first character of a text event as one byte: ASCII as it is, Latin-1 letters as the
// code page 437 character where it has one, anything else as 0.
int TextCode(const char* Utf8) {
  const uint8_t Lead = static_cast<uint8_t>(Utf8[0]);
  if (Lead < 0x80) return Lead;
  if ((Lead & 0xE0) != 0xC0) return 0;
  const unsigned CodePoint = (Lead & 0x1Fu) << 6 | (static_cast<uint8_t>(Utf8[1]) & 0x3Fu);
  static const struct { uint16_t Unicode; uint8_t Cp437; } Latin[] = {
      {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC6, 0x92}, {0xC7, 0x80}, {0xC9, 0x90}, {0xD1, 0xA5},
      {0xD6, 0x99}, {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE0, 0x85}, {0xE1, 0xA0}, {0xE2, 0x83},
      {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A}, {0xE9, 0x82},
      {0xEA, 0x88}, {0xEB, 0x89}, {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C}, {0xEF, 0x8B},
      {0xF1, 0xA4}, {0xF2, 0x95}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF6, 0x94}, {0xF9, 0x97},
      {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81}, {0xFF, 0x98}, {0xA3, 0x9C}, {0xA7, 0x15}};
  for (const auto& Row : Latin)
    if (Row.Unicode == CodePoint) return Row.Cp437;
  return 0;
}

}  // namespace

bool WindowOpen() {
  if (!LoadSdl()) return false;
  // Breaks stay ours: SDL would turn SIGINT and SIGTERM into a quit event.
  Sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Without a Wayland display, probing for one only prints complaints on stderr.
  const char* Wayland = getenv("WAYLAND_DISPLAY");
  if (Wayland == nullptr || Wayland[0] == 0) Sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (Sdl.SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  char Title[300];
  MakeTitle(Title, sizeof Title);
  int Width, Height;
  DefaultSize(&Width, &Height);
  Window = Sdl.SDL_CreateWindow(Title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (Window != nullptr) Renderer = Sdl.SDL_CreateRenderer(Window, -1, 0);
  if (Renderer != nullptr)
    Texture = Sdl.SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    FrameWidth, FrameHeight);
  if (Texture == nullptr) {
    WindowClose();
    return false;
  }
  StdinEvent = Sdl.SDL_RegisterEvents(1);
  Sdl.SDL_StartTextInput();
  return true;
}

void WindowClose() {
  if (Renderer != nullptr) Sdl.SDL_DestroyRenderer(Renderer);  // and its texture
  if (Window != nullptr) Sdl.SDL_DestroyWindow(Window);
  Texture = nullptr;
  Renderer = nullptr;
  Window = nullptr;
  Sdl.SDL_Quit();
}

void WindowShowAll() {
  DacChanged = true;
  Present();
}

void WindowDacWritten(uint8_t Index) {
  DacChanged = true;
  // The program writes the table in one burst after a retrace: show it when it is complete.
  if (Index == 255) Present();
}

void WindowFrameWritten(uint16_t Offset, uint16_t Count) {
  if (!DacChanged) ConvertFrame(Offset, Count);
  Present();
}

bool WindowReadKey(uint8_t* Key) {
  if (DacChanged) Present();
  StartStdinReader();
  // Set by a character key whose character comes in the text event after it; taken from
  // the key itself when none comes before the key is let go.
  SDL_Keycode AwaitingText = SDLK_UNKNOWN;
  SDL_Event Event;
  for (;;) {
    if (Sdl.SDL_WaitEvent(&Event) == 0) {
      *Key = 0;  // the event queue is broken: nothing more can come
      return true;
    }
    if (Event.type == StdinEvent) {
      if (Event.user.code >= 0) {
        *Key = static_cast<uint8_t>(Event.user.code);
        return true;
      }
      StdinEnded = true;  // the wait is the window's alone now
      continue;
    }
    switch (Event.type) {
      case SDL_QUIT:
        *Key = 0;
        return true;
      case SDL_WINDOWEVENT:
        if (Event.window.event == SDL_WINDOWEVENT_CLOSE) {
          *Key = 0;
          return true;
        }
        if (Event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          Present();
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        Present();
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& Pressed = Event.key.keysym;
        // The window's own keys, kept from the program as a DOS emulator keeps them.
        if ((Pressed.sym == SDLK_RETURN || Pressed.sym == SDLK_KP_ENTER) && (Pressed.mod & KMOD_ALT)) {
          if (Event.key.repeat == 0) ToggleFullscreen();
          break;
        }
        if (Pressed.sym == SDLK_F5 && (Pressed.mod & KMOD_CTRL)) {
          if (Event.key.repeat == 0) SaveScreenshot();
          break;
        }
        const int Code = KeyCode(Pressed);
        if (Code >= 0) {
          *Key = static_cast<uint8_t>(Code);
          return true;
        }
        if (!IsModifier(Pressed.sym)) AwaitingText = Pressed.sym;
        break;
      }
      case SDL_TEXTINPUT:
        *Key = static_cast<uint8_t>(TextCode(Event.text.text));
        return true;
      case SDL_KEYUP:
        if (AwaitingText != SDLK_UNKNOWN && Event.key.keysym.sym == AwaitingText) {
          *Key = AwaitingText < 0x80 ? static_cast<uint8_t>(AwaitingText) : 0;
          return true;
        }
        break;
      default:
        break;
    }
  }
}
