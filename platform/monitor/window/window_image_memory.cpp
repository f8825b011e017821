// The window's image in memory and on its way to the server (window_image_memory.h). Owns
// the image, its shared memory and the probe of it.
#include "platform/monitor/window/window_image_memory.h"

#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

ImageServer Server;
Image TheImage;

namespace {

// Whether the server has shown that it sees our shared memory: not yet asked, yes, no.
enum { ShmUnknown, ShmShared, ShmNotShared } ShmState = ShmUnknown;

// A row of the segment, filled with a pattern of this run's, sent through it and read back
// the plain way: a server that does not see our memory under the segment's id (one in
// another IPC namespace: a container, a sandbox, which attaches a segment of its own under
// that number) reads something else, and its segment is never shown. Asked here, answered
// with the window's making.
const int ProbeWidth = 64;
uint32_t Probe[ProbeWidth];
xcb_get_image_cookie_t ProbeAsked;
xcb_void_cookie_t AttachAsked;
bool ProbeSent;

uint32_t VisibleBits() {
  if (Server.Indexed) return 0xFF;
  return Server.Visual->red_mask | Server.Visual->green_mask | Server.Visual->blue_mask;
}

void SendProbe(int Width) {
  xcb_connection_t* X = Server.X;
  const int BitsPerPixel = Server.BitsPerPixel;
  uint32_t Seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TheImage.Pixels)) ^ TheImage.Segment * 2654435761u;
  for (int I = 0; I < Width; ++I) {
    Seed = Seed * 1664525u + 1013904223u;
    Probe[I] = (Seed >> 8 ^ Seed << 13) & VisibleBits();
    const uint32_t Pixel = InServerOrder(Probe[I]);
    memcpy(TheImage.Pixels + I * (BitsPerPixel / 8), &Pixel, static_cast<size_t>(BitsPerPixel / 8));
  }
  const xcb_pixmap_t Pixmap = Xl.xcb_generate_id(X);
  Xl.xcb_create_pixmap(X, Server.Depth, Pixmap, Server.Window, static_cast<uint16_t>(Width), 1);
  Xl.xcb_shm_put_image(X, Pixmap, Server.Gc, static_cast<uint16_t>(TheImage.Width),
                       static_cast<uint16_t>(TheImage.Height), 0, 0, static_cast<uint16_t>(Width), 1, 0, 0,
                       Server.Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, TheImage.Segment, 0);
  ProbeAsked = Xl.xcb_get_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, Pixmap, 0, 0, static_cast<uint16_t>(Width), 1, ~0u);
  Xl.xcb_free_pixmap(X, Pixmap);
  ProbeSent = true;
}

// The probe's answer: the server sees our memory, or the segment is given up.
bool ProbeMatches() {
  ProbeSent = false;
  xcb_generic_error_t* Refused = Xl.xcb_request_check(Server.X, AttachAsked);
  xcb_get_image_reply_t* Back = Xl.xcb_get_image_reply(Server.X, ProbeAsked, nullptr);
  const int Width = TheImage.Width < ProbeWidth ? TheImage.Width : ProbeWidth;
  const int Bytes = Server.BitsPerPixel / 8;
  bool Same = Refused == nullptr && Back != nullptr && Xl.xcb_get_image_data_length(Back) >= Width * Bytes;
  const uint8_t* Data = Same ? Xl.xcb_get_image_data(Back) : nullptr;
  for (int I = 0; Same && I < Width; ++I) {
    uint32_t Pixel = 0;
    memcpy(&Pixel, Data + I * Bytes, static_cast<size_t>(Bytes));
    Same = (InServerOrder(Pixel) & VisibleBits()) == Probe[I];
  }
  free(Refused);
  free(Back);
  return Same;
}

// An image in shared memory with the server, unless it has shown it does not share ours.
bool ShmImage(size_t Bytes) {
  xcb_connection_t* X = Server.X;
  if (Xl.Shm == nullptr || ShmState == ShmNotShared) return false;
  const xcb_query_extension_reply_t* Shm = Xl.xcb_get_extension_data(X, Xl.Shm);
  if (Shm == nullptr || !Shm->present) return false;
  const int Id = shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
  if (Id < 0) return false;
  void* Memory = shmat(Id, nullptr, 0);
  if (Memory == reinterpret_cast<void*>(-1)) {
    shmctl(Id, IPC_RMID, nullptr);
    return false;
  }
  TheImage.Pixels = static_cast<uint8_t*>(Memory);
  TheImage.InShm = true;
  TheImage.Segment = Xl.xcb_generate_id(X);
  AttachAsked = Xl.xcb_shm_attach_checked(X, TheImage.Segment, static_cast<uint32_t>(Id), 1);
  // Removed at once: the segment then goes with the last process that has it attached.
  shmctl(Id, IPC_RMID, nullptr);
  return true;
}

}  // namespace

uint32_t InServerOrder(uint32_t Pixel) {
  if (!Server.Swapped || Server.BitsPerPixel == 8) return Pixel;
  if (Server.BitsPerPixel == 16) return static_cast<uint32_t>(((Pixel & 0xFF) << 8) | ((Pixel >> 8) & 0xFF));
  return __builtin_bswap32(Pixel);
}

void ReleaseImage() {
  if (TheImage.Pixels == nullptr) return;
  if (TheImage.InShm) {
    Xl.xcb_shm_detach(Server.X, TheImage.Segment);
    shmdt(TheImage.Pixels);  // the server keeps its own attachment until it takes the detach
  } else {
    free(TheImage.Pixels);
  }
  TheImage = Image{};
}

bool MakeImage(int Width, int Height) {
  ReleaseImage();
  const int ScanlinePad = Server.ScanlinePad;
  const int Stride = ((Width * Server.BitsPerPixel + ScanlinePad - 1) / ScanlinePad) * ScanlinePad / 8;
  const size_t Bytes = static_cast<size_t>(Stride) * static_cast<size_t>(Height);
  TheImage.Width = Width;
  TheImage.Height = Height;
  TheImage.Stride = Stride;
  if (ShmImage(Bytes)) {
    if (ShmState == ShmUnknown) SendProbe(Width < ProbeWidth ? Width : ProbeWidth);
    return true;
  }
  TheImage.Pixels = static_cast<uint8_t*>(malloc(Bytes));
  return TheImage.Pixels != nullptr;
}

bool ImageUsable() {
  if (!ProbeSent) return true;
  if (ProbeMatches()) {
    ShmState = ShmShared;
    return true;
  }
  ShmState = ShmNotShared;
  const int Width = TheImage.Width, Height = TheImage.Height;
  return MakeImage(Width, Height);
}

void ImageProbeSettled() {
  if (ProbeSent) ProbeMatches();
}

void PutRows(xcb_drawable_t Target, int TargetX, int TargetY, int Rows) {
  xcb_connection_t* X = Server.X;
  const auto Width = static_cast<uint16_t>(TheImage.Width);
  if (TheImage.InShm) {
    Xl.xcb_shm_put_image(X, Target, Server.Gc, Width, static_cast<uint16_t>(TheImage.Height), 0, 0, Width,
                         static_cast<uint16_t>(Rows), static_cast<int16_t>(TargetX), static_cast<int16_t>(TargetY),
                         Server.Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, TheImage.Segment, 0);
    return;
  }
  const int PerRequest = static_cast<int>((Server.MaxRequestBytes - 32) / static_cast<size_t>(TheImage.Stride));
  // Every server takes 16 KB a request, X.Org's 256 KB: a row longer than that (4,088 pixels at
  // 32 bits on the smallest) is not sent rather than end the connection.
  if (PerRequest < 1) return;
  for (int Row = 0; Row < Rows; Row += PerRequest) {
    const int Count = Rows - Row < PerRequest ? Rows - Row : PerRequest;
    Xl.xcb_put_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, Target, Server.Gc, Width, static_cast<uint16_t>(Count),
                     static_cast<int16_t>(TargetX), static_cast<int16_t>(TargetY + Row), 0, Server.Depth,
                     static_cast<uint32_t>(Count * TheImage.Stride),
                     TheImage.Pixels + static_cast<size_t>(Row) * static_cast<size_t>(TheImage.Stride));
  }
}

void AwaitServer() {
  free(Xl.xcb_get_input_focus_reply(Server.X, Xl.xcb_get_input_focus(Server.X), nullptr));
}
