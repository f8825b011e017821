// The Wayland view's buffers (wayland_buffers.h). Owns the buffers, their memory and the
// nearest maps they are drawn by.
#include "platform/monitor/wayland/wayland_buffers.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/host_common/vga_picture.h"
#include "platform/monitor/picture_fit.h"
#include "platform/monitor/shown_picture.h"

namespace {

// The largest buffer side the view draws (a compositor's own limits are near it).
const int MostPixels = 16384;

struct Buffer {
  wl_buffer* Proxy;
  uint32_t* Pixels;
  size_t Bytes;
  int Width, Height;
  bool Busy;  // with the compositor, until it releases it
};
Buffer Buffers[2];
wl_shm* TheShm;
bool Released, SaidFailure;

void OnRelease(void* Data, wl_buffer*) {
  static_cast<Buffer*>(Data)->Busy = false;
  Released = true;
}
const wl_buffer_listener ReleaseListener = {OnRelease};

void Free(Buffer* B) {
  if (B->Proxy != nullptr) wl_buffer_destroy(B->Proxy);
  if (B->Pixels != nullptr) munmap(B->Pixels, B->Bytes);
  *B = Buffer{};
}

// A buffer of this size in a memfd of its own; false, said once, where memory is short.
bool Make(Buffer* B, int Width, int Height) {
  const size_t Bytes = static_cast<size_t>(Width) * static_cast<size_t>(Height) * 4;
  const int Fd = memfd_create("pcxview-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  bool Made = Fd >= 0 && ftruncate(Fd, static_cast<off_t>(Bytes)) == 0;
  void* Pixels = Made ? mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0) : MAP_FAILED;
  Made = Pixels != MAP_FAILED;
  if (Made) {
    // Its size fixed, so that a compositor that maps it never meets a file cut short.
    fcntl(Fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    wl_shm_pool* Pool = wl_shm_create_pool(TheShm, Fd, static_cast<int32_t>(Bytes));
    B->Proxy = wl_shm_pool_create_buffer(Pool, 0, Width, Height, Width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(Pool);
    wl_buffer_add_listener(B->Proxy, &ReleaseListener, B);
    B->Pixels = static_cast<uint32_t*>(Pixels);
    B->Bytes = Bytes;
    B->Width = Width;
    B->Height = Height;
    B->Busy = false;
  } else if (!SaidFailure) {
    SaidFailure = true;
    fprintf(stderr, "pcxview: the Wayland window cannot have a %d x %d picture: %s\n", Width, Height, strerror(errno));
  }
  if (Fd >= 0) close(Fd);
  return Made;
}

// The largest 4:3 area of the buffer (the X window's fit), centred; the frame drawn into it
// nearest-neighbour.
void DrawInto(const Buffer& B) {
  const ImageSize Area = AspectArea(ImageSize{B.Width, B.Height});
  const int Width = Area.Width, Height = Area.Height;
  const int Left = (B.Width - Width) / 2, Top = (B.Height - Height) / 2;
  uint32_t Colours[256];
  const DacEntry* Dac = ShownDac();
  for (int I = 0; I < 256; ++I) {
    const auto Eight = [](uint8_t V) { return static_cast<uint32_t>((V << 2) | (V >> 4)); };
    Colours[I] = Eight(Dac[I].Red) << 16 | Eight(Dac[I].Green) << 8 | Eight(Dac[I].Blue);
  }
  static uint16_t Columns[MostPixels], Rows[MostPixels];
  NearestMap(FrameWidth, Width, Columns);
  NearestMap(FrameHeight, Height, Rows);
  const uint8_t* Frame = ShownFrame();
  const size_t Stride = static_cast<size_t>(B.Width);
  memset(B.Pixels, 0, static_cast<size_t>(Top) * Stride * 4);
  const uint32_t* Previous = nullptr;
  for (int Y = 0; Y < Height; ++Y) {
    uint32_t* Row = B.Pixels + static_cast<size_t>(Top + Y) * Stride;
    memset(Row, 0, static_cast<size_t>(Left) * 4);
    memset(Row + Left + Width, 0, static_cast<size_t>(B.Width - Left - Width) * 4);
    if (Y > 0 && Rows[Y] == Rows[Y - 1]) {
      memcpy(Row + Left, Previous, static_cast<size_t>(Width) * 4);
    } else {
      const uint8_t* Line = Frame + Rows[Y] * FrameWidth;
      for (int X = 0; X < Width; ++X) Row[Left + X] = Colours[Line[Columns[X]]];
    }
    Previous = Row + Left;
  }
  memset(B.Pixels + static_cast<size_t>(Top + Height) * Stride, 0,
         static_cast<size_t>(B.Height - Top - Height) * Stride * 4);
}

}  // namespace

void BuffersUse(wl_shm* Shm) { TheShm = Shm; }

wl_buffer* BuffersDraw(int Width, int Height) {
  if (Width < 1 || Height < 1 || Width > MostPixels || Height > MostPixels) return nullptr;
  Buffer* Chosen = nullptr;  // a free one, of this size where one is
  for (Buffer& B : Buffers)
    if (!B.Busy && (Chosen == nullptr || (B.Width == Width && B.Height == Height))) Chosen = &B;
  if (Chosen == nullptr) return nullptr;
  if (Chosen->Proxy == nullptr || Chosen->Width != Width || Chosen->Height != Height) {
    Free(Chosen);
    if (!Make(Chosen, Width, Height)) return nullptr;
  }
  DrawInto(*Chosen);
  Chosen->Busy = true;
  return Chosen->Proxy;
}

bool BuffersReleased() {
  const bool Was = Released;
  Released = false;
  return Was;
}

void BuffersFree() {
  for (Buffer& B : Buffers) Free(&B);
}
