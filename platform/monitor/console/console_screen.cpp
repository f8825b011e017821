// The console's screen through DRM (console_screen.h). Owns the device, the CRTC's state as
// the console had it, and our buffer.
#include "platform/monitor/console/console_screen.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/monitor/console/drm_library.h"

namespace {

const char Refused[] = "pcxview: not on the whole console:";

int Device = -1;
// What the console showed: its CRTC, the framebuffer and mode there, and the connectors.
drmModeCrtc* Console;
uint32_t Connectors[8];
int ConnectorCount;
// Our buffer: its handle, framebuffer and mapping.
uint32_t Handle, Framebuffer;
void* Mapped = MAP_FAILED;
size_t MappedBytes;
volatile bool Master, Showing;

// The CRTC some connected connector shows now, with every connector on it.
bool FindShownCrtc() {
  drmModeRes* Resources = Drm.drmModeGetResources(Device);
  if (Resources == nullptr) return false;
  for (int I = 0; I < Resources->count_connectors && Console == nullptr; ++I) {
    drmModeConnector* Connector = Drm.drmModeGetConnectorCurrent(Device, Resources->connectors[I]);
    if (Connector == nullptr) continue;
    if (Connector->connection == DRM_MODE_CONNECTED && Connector->encoder_id != 0) {
      drmModeEncoder* Encoder = Drm.drmModeGetEncoder(Device, Connector->encoder_id);
      if (Encoder != nullptr && Encoder->crtc_id != 0) {
        drmModeCrtc* Crtc = Drm.drmModeGetCrtc(Device, Encoder->crtc_id);
        if (Crtc != nullptr && Crtc->mode_valid && Crtc->width > 0 && Crtc->height > 0) Console = Crtc;
        else if (Crtc != nullptr) Drm.drmModeFreeCrtc(Crtc);
      }
      if (Encoder != nullptr) Drm.drmModeFreeEncoder(Encoder);
    }
    Drm.drmModeFreeConnector(Connector);
  }
  // Every connector the console's CRTC drives shows our buffer too.
  for (int I = 0; Console != nullptr && I < Resources->count_connectors; ++I) {
    drmModeConnector* Connector = Drm.drmModeGetConnectorCurrent(Device, Resources->connectors[I]);
    if (Connector == nullptr) continue;
    if (Connector->encoder_id != 0) {
      drmModeEncoder* Encoder = Drm.drmModeGetEncoder(Device, Connector->encoder_id);
      if (Encoder != nullptr && Encoder->crtc_id == Console->crtc_id && ConnectorCount < 8)
        Connectors[ConnectorCount++] = Connector->connector_id;
      if (Encoder != nullptr) Drm.drmModeFreeEncoder(Encoder);
    }
    Drm.drmModeFreeConnector(Connector);
  }
  Drm.drmModeFreeResources(Resources);
  return Console != nullptr && ConnectorCount > 0;
}

bool MakeBuffer(ScreenBuffer* Buffer) {
  struct drm_mode_create_dumb Create;
  memset(&Create, 0, sizeof Create);
  Create.width = Console->width;
  Create.height = Console->height;
  Create.bpp = 32;
  if (Drm.drmIoctl(Device, DRM_IOCTL_MODE_CREATE_DUMB, &Create) != 0) return false;
  Handle = Create.handle;
  if (Drm.drmModeAddFB(Device, Create.width, Create.height, 24, 32, Create.pitch, Handle, &Framebuffer) != 0)
    return false;
  struct drm_mode_map_dumb Map;
  memset(&Map, 0, sizeof Map);
  Map.handle = Handle;
  if (Drm.drmIoctl(Device, DRM_IOCTL_MODE_MAP_DUMB, &Map) != 0) return false;
  Mapped = mmap(nullptr, Create.size, PROT_READ | PROT_WRITE, MAP_SHARED, Device, static_cast<off_t>(Map.offset));
  if (Mapped == MAP_FAILED) return false;
  MappedBytes = Create.size;
  Buffer->Pixels = static_cast<uint32_t*>(Mapped);
  Buffer->Width = static_cast<int>(Create.width);
  Buffer->Height = static_cast<int>(Create.height);
  Buffer->Stride = static_cast<int>(Create.pitch / 4);
  memset(Mapped, 0, MappedBytes);
  return true;
}

// The device as master, with a CRTC in use; a line that says why not where that helps.
enum Opening { Opened, NoSuchDevice, Unusable };
Opening OpenDevice(const char* Path) {
  Device = open(Path, O_RDWR | O_CLOEXEC);
  if (Device < 0) {
    if (errno == ENOENT || errno == ENODEV || errno == ENXIO) return NoSuchDevice;
    fprintf(stderr, "%s %s cannot be opened: %s (is the user in the video group, on a seat?)\n", Refused, Path,
            strerror(errno));
    return Unusable;
  }
  uint64_t Dumb = 0;
  if (Drm.drmSetMaster(Device) != 0) {
    fprintf(stderr, "%s another program shows %s (a graphical display on another console?)\n", Refused, Path);
    return Unusable;
  }
  Master = true;
  if (Drm.drmGetCap(Device, DRM_CAP_DUMB_BUFFER, &Dumb) != 0 || Dumb == 0 || !FindShownCrtc()) {
    fprintf(stderr, "%s %s shows nothing this program can draw in\n", Refused, Path);
    return Unusable;
  }
  return Opened;
}

}  // namespace

bool OpenScreen(ScreenBuffer* Buffer) {
  if (!LoadDrm()) return false;
  bool AnyDevice = false;
  for (int Card = 0; Card < 8; ++Card) {
    char Path[32];
    snprintf(Path, sizeof Path, "/dev/dri/card%d", Card);
    const Opening Outcome = OpenDevice(Path);
    if (Outcome == Opened) {
      if (MakeBuffer(Buffer)) return true;
      fprintf(stderr, "%s %s gives no buffer of %u x %u to draw in\n", Refused, Path, Console->width,
              Console->height);
    }
    AnyDevice = AnyDevice || Outcome != NoSuchDevice;
    CloseScreen();
    if (Outcome == Unusable) return false;
  }
  if (!AnyDevice) fprintf(stderr, "%s no DRM device (/dev/dri/card0) is there\n", Refused);
  return false;
}

bool ShowBuffer() {
  Showing = Drm.drmModeSetCrtc(Device, Console->crtc_id, Framebuffer, 0, 0, Connectors, ConnectorCount,
                               &Console->mode) == 0;
  return Showing;
}

void BufferChanged(int Top, int Bottom) {
  if (!Showing || Top >= Bottom) return;
  drmModeClip Rows = {0, static_cast<uint16_t>(Top), static_cast<uint16_t>(Console->width), static_cast<uint16_t>(Bottom)};
  Drm.drmModeDirtyFB(Device, Framebuffer, &Rows, 1);
}

void ReleaseScreen() {
  if (Device < 0) return;
  if (Showing && Master) {
    Drm.drmModeSetCrtc(Device, Console->crtc_id, Console->buffer_id, Console->x, Console->y, Connectors,
                       ConnectorCount, &Console->mode);
  }
  Showing = false;
  if (Master) Drm.drmDropMaster(Device);
  Master = false;
}

bool RetakeScreen() {
  if (Device < 0 || Drm.drmSetMaster(Device) != 0) return false;
  Master = true;
  return ShowBuffer();
}

void CloseScreen() {
  ReleaseScreen();
  if (Mapped != MAP_FAILED) munmap(Mapped, MappedBytes);
  Mapped = MAP_FAILED;
  // Closing the device frees our buffer and its framebuffer with it; the kernel's console puts
  // its own framebuffer back when the last one to hold the device lets go.
  if (Device >= 0) close(Device);
  Device = -1;
  Console = nullptr;  // freed with the process; a handler must not free
  ConnectorCount = 0;
  Framebuffer = Handle = 0;
}
