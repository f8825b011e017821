// A client whose round trips are known, to check the counter of round_trip_proxy.py against:
//
//   round_trip_client open SYNCS    XOpenDisplay, SYNCS times XSync, XCloseDisplay
//   round_trip_client atoms COUNT   XOpenDisplay, COUNT atoms in one XInternAtoms, XCloseDisplay
//   round_trip_client put|shm|render SYNCS
//   round_trip_client xcb TURNS
//
// The first two are Xlib's: each XSync is one round trip more after XOpenDisplay's own, and
// the atoms one. The third connects through XCB, as the monitor does, and puts an image in a
// window of its own as the monitor may: PutImage, MIT-SHM's PutImage, or RENDER's Composite
// from a pixmap. Before that it does the same into a pixmap and reads the pixmap back (which
// is not the picture), then waits SYNCS times for GetInputFocus's answer: each one round
// trip more before the picture.
//
// xcb connects through XCB, which asks nothing after the setup, asks three atoms at once
// TURNS times (a round trip each, their replies taken one by one), and puts an image into a
// window of its own: TURNS round trips from the setup to the picture.
#include <X11/Xlib.h>
#include <xcb/render.h>
#include <xcb/shm.h>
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

void Sync(xcb_connection_t* C) { std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr)); }

// The picture format of the screen's own visual, from RENDER's list.
xcb_render_pictformat_t VisualFormat(const xcb_render_query_pict_formats_reply_t* Formats, xcb_visualid_t Visual) {
  for (auto Screens = xcb_render_query_pict_formats_screens_iterator(Formats); Screens.rem; xcb_render_pictscreen_next(&Screens))
    for (auto Depths = xcb_render_pictscreen_depths_iterator(Screens.data); Depths.rem; xcb_render_pictdepth_next(&Depths))
      for (auto Visuals = xcb_render_pictdepth_visuals_iterator(Depths.data); Visuals.rem; xcb_render_pictvisual_next(&Visuals))
        if (Visuals.data->visual == Visual) return Visuals.data->format;
  return 0;
}

int Picture(const std::string& Way, int Syncs) {
  xcb_connection_t* C = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(C)) return Usage();
  const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
  const xcb_window_t W = xcb_generate_id(C);
  const xcb_pixmap_t P = xcb_generate_id(C), Other = xcb_generate_id(C);
  const xcb_gcontext_t Gc = xcb_generate_id(C);
  xcb_create_window(C, XCB_COPY_FROM_PARENT, W, Screen->root, 0, 0, Side, Side, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    Screen->root_visual, 0, nullptr);
  xcb_create_pixmap(C, Screen->root_depth, P, W, Side, Side);
  xcb_create_pixmap(C, Screen->root_depth, Other, W, Side, Side);
  xcb_create_gc(C, Gc, W, 0, nullptr);
  const size_t Bytes = static_cast<size_t>(Side) * Side * 4;  // 32 bits a pixel, at 24 and 30 bits of depth
  std::vector<uint8_t> Own(Bytes, 0x5a);
  uint8_t* Pixels = Own.data();
  xcb_shm_seg_t Segment = 0;
  int Id = -1;
  if (Way == "shm") {
    xcb_shm_query_version_reply_t* Version = xcb_shm_query_version_reply(C, xcb_shm_query_version(C), nullptr);
    if (Version == nullptr) {
      std::fprintf(stderr, "round_trip_client: no MIT-SHM on this display\n");
      return 1;
    }
    std::free(Version);
    Id = shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
    Pixels = static_cast<uint8_t*>(shmat(Id, nullptr, 0));
    std::memset(Pixels, 0x5a, Bytes);
    Segment = xcb_generate_id(C);
    xcb_shm_attach(C, Segment, static_cast<uint32_t>(Id), 1);
  }
  xcb_render_picture_t FromPixmap = 0, IntoPixmap = 0, IntoWindow = 0;
  if (Way == "render") {
    xcb_render_query_pict_formats_reply_t* Formats =
        xcb_render_query_pict_formats_reply(C, xcb_render_query_pict_formats(C), nullptr);
    const xcb_render_pictformat_t Format = Formats != nullptr ? VisualFormat(Formats, Screen->root_visual) : 0;
    std::free(Formats);
    if (Format == 0) {
      std::fprintf(stderr, "round_trip_client: no RENDER on this display\n");
      return 1;
    }
    FromPixmap = xcb_generate_id(C);
    IntoPixmap = xcb_generate_id(C);
    IntoWindow = xcb_generate_id(C);
    xcb_render_create_picture(C, FromPixmap, P, Format, 0, nullptr);
    xcb_render_create_picture(C, IntoPixmap, Other, Format, 0, nullptr);
    xcb_render_create_picture(C, IntoWindow, W, Format, 0, nullptr);
  }
  // Not the picture: the image into a pixmap (and on from there), read back.
  if (Way == "shm")
    xcb_shm_put_image(C, P, Gc, Side, Side, 0, 0, Side, 1, 0, 0, Screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      Segment, 0);
  else
    xcb_put_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, P, Gc, Side, Side, 0, 0, 0, Screen->root_depth,
                  static_cast<uint32_t>(Bytes), Pixels);
  if (Way == "render")
    xcb_render_composite(C, XCB_RENDER_PICT_OP_SRC, FromPixmap, 0, IntoPixmap, 0, 0, 0, 0, 0, 0, Side, Side);
  std::free(xcb_get_image_reply(
      C, xcb_get_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, Way == "render" ? Other : P, 0, 0, Side, 1, ~0u), nullptr));
  for (int I = 0; I < Syncs; ++I) Sync(C);
  // The picture.
  if (Way == "put")
    xcb_put_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, W, Gc, Side, Side, 0, 0, 0, Screen->root_depth,
                  static_cast<uint32_t>(Bytes), Pixels);
  else if (Way == "shm")
    xcb_shm_put_image(C, W, Gc, Side, Side, 0, 0, Side, Side, 0, 0, Screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      Segment, 0);
  else
    xcb_render_composite(C, XCB_RENDER_PICT_OP_SRC, FromPixmap, 0, IntoWindow, 0, 0, 0, 0, 0, 0, Side, Side);
  Sync(C);
  if (Way == "shm") {
    xcb_shm_detach(C, Segment);
    Sync(C);
    shmdt(Pixels);
    shmctl(Id, IPC_RMID, nullptr);
  }
  xcb_disconnect(C);
  return 0;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) return Usage();
  const std::string Way = Argv[1];
  const int Count = std::atoi(Argv[2]);
  if (Way == "xcb") return XcbTurns(Count);
  if (Way == "put" || Way == "shm" || Way == "render") return Picture(Way, Count);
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
  return Usage();
}
