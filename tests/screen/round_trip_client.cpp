// A client whose round trips are known, to check the counter of round_trip_proxy.py against:
//
//   round_trip_client open SYNCS    XOpenDisplay, SYNCS times XSync, XCloseDisplay
//   round_trip_client atoms COUNT   XOpenDisplay, COUNT atoms in one XInternAtoms, XCloseDisplay
//   round_trip_client put|shm|render SYNCS
//   round_trip_client xcb TURNS
//
// The last puts an image in a window of its own as the monitor may: PutImage, MIT-SHM's
// PutImage, or RENDER's Composite from a pixmap. Before that it does the same into a pixmap
// and reads the pixmap back (which is not the picture), then SYNCS times XSync. So each XSync
// is one round trip more, before the picture and after XOpenDisplay's own.
//
// xcb connects through XCB, which asks nothing after the setup, asks three atoms at once
// TURNS times (a round trip each, their replies taken one by one), and puts an image into a
// window of its own: TURNS round trips from the setup to the picture.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <xcb/xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned Side = 512;  // an image of a megabyte: a big request

int Usage() {
  std::fprintf(stderr, "usage: round_trip_client open|atoms|put|shm|render|xcb COUNT (with a display)\n");
  return 2;
}

void Syncs(Display* D, int Count) {
  for (int I = 0; I < Count; ++I) XSync(D, False);
}

int XcbTurns(int Turns) {
  xcb_connection_t* C = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(C)) return Usage();
  for (int Turn = 0; Turn < Turns; ++Turn) {
    xcb_intern_atom_cookie_t Asked[3];
    for (int I = 0; I < 3; ++I) {
      const std::string Name = "ROUND_TRIP_" + std::to_string(Turn) + "_" + std::to_string(I);
      Asked[I] = xcb_intern_atom(C, 0, static_cast<uint16_t>(Name.size()), Name.c_str());
    }
    for (xcb_intern_atom_cookie_t Cookie : Asked) std::free(xcb_intern_atom_reply(C, Cookie, nullptr));
  }
  const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
  const xcb_window_t W = xcb_generate_id(C);
  const xcb_gcontext_t Gc = xcb_generate_id(C);
  xcb_create_window(C, XCB_COPY_FROM_PARENT, W, Screen->root, 0, 0, 64, 64, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    Screen->root_visual, 0, nullptr);
  xcb_create_gc(C, Gc, W, 0, nullptr);
  std::vector<uint8_t> Pixels(64 * 64 * 4, 0x5a);
  xcb_put_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, W, Gc, 64, 64, 0, 0, 0, Screen->root_depth,
                static_cast<uint32_t>(Pixels.size()), Pixels.data());
  std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
  xcb_disconnect(C);
  return 0;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) return Usage();
  const std::string Way = Argv[1];
  const int Count = std::atoi(Argv[2]);
  if (Way == "xcb") return XcbTurns(Count);
  Display* D = XOpenDisplay(nullptr);
  if (D == nullptr) return Usage();
  if (Way == "open") {
    Syncs(D, Count);
    XCloseDisplay(D);
    return 0;
  }
  if (Way == "atoms") {
    std::vector<std::string> Names;
    std::vector<char*> Pointers;
    for (int I = 0; I < Count; ++I) Names.push_back("ROUND_TRIP_ATOM_" + std::to_string(I));
    for (std::string& Name : Names) Pointers.push_back(&Name[0]);
    std::vector<Atom> Atoms(static_cast<size_t>(Count));
    XInternAtoms(D, Pointers.data(), Count, False, Atoms.data());
    XCloseDisplay(D);
    return 0;
  }
  if (Way != "put" && Way != "shm" && Way != "render") return Usage();
  const int Screen = DefaultScreen(D);
  const unsigned Depth = static_cast<unsigned>(DefaultDepth(D, Screen));
  Visual* TheVisual = DefaultVisual(D, Screen);
  const Window W = XCreateSimpleWindow(D, RootWindow(D, Screen), 0, 0, Side, Side, 0, 0, 0);
  const Pixmap P = XCreatePixmap(D, W, Side, Side, Depth);
  const GC Gc = XCreateGC(D, W, 0, nullptr);
  XImage* Image = nullptr;
  XShmSegmentInfo Shm = {};
  if (Way == "shm") {
    if (!XShmQueryExtension(D)) {
      std::fprintf(stderr, "round_trip_client: no MIT-SHM on this display\n");
      return 1;
    }
    Image = XShmCreateImage(D, TheVisual, Depth, ZPixmap, nullptr, &Shm, Side, Side);
    Shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(Image->bytes_per_line) * Side, IPC_CREAT | 0600);
    Shm.shmaddr = Image->data = static_cast<char*>(shmat(Shm.shmid, nullptr, 0));
    Shm.readOnly = True;
    XShmAttach(D, &Shm);
    shmctl(Shm.shmid, IPC_RMID, nullptr);
  } else {
    Image = XCreateImage(D, TheVisual, Depth, ZPixmap, 0, nullptr, Side, Side, 32, 0);
    Image->data = static_cast<char*>(std::calloc(static_cast<size_t>(Image->bytes_per_line), Side));
  }
  std::memset(Image->data, 0x5a, static_cast<size_t>(Image->bytes_per_line) * Side);
  XRenderPictFormat* Format = nullptr;
  Picture FromPixmap = 0, IntoPixmap = 0, IntoWindow = 0;
  Pixmap Other = 0;
  if (Way == "render") {
    int Event, Error;
    Format = XRenderQueryExtension(D, &Event, &Error) ? XRenderFindVisualFormat(D, TheVisual) : nullptr;
    if (Format == nullptr) {
      std::fprintf(stderr, "round_trip_client: no RENDER on this display\n");
      return 1;
    }
    Other = XCreatePixmap(D, W, Side, Side, Depth);
    FromPixmap = XRenderCreatePicture(D, P, Format, 0, nullptr);
    IntoPixmap = XRenderCreatePicture(D, Other, Format, 0, nullptr);
    IntoWindow = XRenderCreatePicture(D, W, Format, 0, nullptr);
  }
  // Not the picture: the image into a pixmap (and on from there), read back.
  if (Way == "shm")
    XShmPutImage(D, P, Gc, Image, 0, 0, 0, 0, Side, 1, False);
  else
    XPutImage(D, P, Gc, Image, 0, 0, 0, 0, Side, Side);
  if (Way == "render") XRenderComposite(D, PictOpSrc, FromPixmap, None, IntoPixmap, 0, 0, 0, 0, 0, 0, Side, Side);
  XImage* Back = XGetImage(D, Way == "render" ? Other : P, 0, 0, Side, 1, AllPlanes, ZPixmap);
  if (Back != nullptr) XDestroyImage(Back);
  Syncs(D, Count);
  // The picture.
  if (Way == "put")
    XPutImage(D, W, Gc, Image, 0, 0, 0, 0, Side, Side);
  else if (Way == "shm")
    XShmPutImage(D, W, Gc, Image, 0, 0, 0, 0, Side, Side, False);
  else
    XRenderComposite(D, PictOpSrc, FromPixmap, None, IntoWindow, 0, 0, 0, 0, 0, 0, Side, Side);
  XSync(D, False);
  if (Way == "shm") {
    XShmDetach(D, &Shm);
    XSync(D, False);
    shmdt(Shm.shmaddr);
    Image->data = nullptr;
  }
  XDestroyImage(Image);
  XCloseDisplay(D);
  return 0;
}
