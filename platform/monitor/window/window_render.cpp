// The server's own scaling of the window's picture (window_render.h). Owns the frame's
// pixmap and the RENDER pictures it is drawn through.
#include "platform/monitor/window/window_render.h"

#include <stdlib.h>

#include "platform/host_common/vga_picture.h"

namespace {

xcb_pixmap_t Source;
xcb_render_picture_t SourcePicture, WindowPicture;
xcb_render_pictformat_t Format;
xcb_render_query_version_cookie_t VersionAsked;
xcb_render_query_pict_formats_cookie_t FormatsAsked;
xcb_void_cookie_t SourceAsked, WindowAsked;
bool RenderAsked;

// The bits of a visual's channel, from its mask.
int ChannelBits(unsigned long Mask) {
  int Bits = 0;
  for (; Mask != 0; Mask >>= 1) Bits += static_cast<int>(Mask & 1);
  return Bits;
}

// RENDER's format for the window's visual; 0 where it has none.
xcb_render_pictformat_t FormatOf(const xcb_render_query_pict_formats_reply_t* Formats) {
  for (auto Screen = Xl.xcb_render_query_pict_formats_screens_iterator(Formats); Screen.rem;
       Xl.xcb_render_pictscreen_next(&Screen))
    for (auto Depth = Xl.xcb_render_pictscreen_depths_iterator(Screen.data); Depth.rem;
         Xl.xcb_render_pictdepth_next(&Depth))
      for (auto Visual = Xl.xcb_render_pictdepth_visuals_iterator(Depth.data); Visual.rem;
           Xl.xcb_render_pictvisual_next(&Visual))
        if (Visual.data->visual == Server.Visual->visual_id) return Visual.data->format;
  return 0;
}

}  // namespace

void RenderAsk() {
  // A screen of more than 8 bits a channel (30-bit colour) gets the frame scaled here:
  // RENDER's scaling into such a window took 3 to 5 times as long as ours (1920 x 1080 on
  // Xvfb: 56 to 94 ms to the picture against 17 to 21 ms).
  RenderAsked = Xl.Render != nullptr && ChannelBits(Server.Visual->red_mask) <= 8;
  if (RenderAsked) Xl.xcb_prefetch_extension_data(Server.X, Xl.Render);
}

void RenderAskFormats() {
  if (!RenderAsked) return;
  const xcb_query_extension_reply_t* Render = Xl.xcb_get_extension_data(Server.X, Xl.Render);
  RenderAsked = Render != nullptr && Render->present;
  if (!RenderAsked) return;
  VersionAsked = Xl.xcb_render_query_version(Server.X, 0, 11);
  FormatsAsked = Xl.xcb_render_query_pict_formats(Server.X);
}

void RenderTakeFormats() {
  if (!RenderAsked) return;
  free(Xl.xcb_render_query_version_reply(Server.X, VersionAsked, nullptr));
  xcb_render_query_pict_formats_reply_t* Formats =
      Xl.xcb_render_query_pict_formats_reply(Server.X, FormatsAsked, nullptr);
  Format = Formats != nullptr ? FormatOf(Formats) : 0;
  free(Formats);
  RenderAsked = Format != 0;
}

bool RenderPrepare() {
  if (!RenderAsked) return false;
  xcb_connection_t* X = Server.X;
  Source = Xl.xcb_generate_id(X);
  Xl.xcb_create_pixmap(X, Server.Depth, Source, Server.Window, FrameWidth, FrameHeight);
  SourcePicture = Xl.xcb_generate_id(X);
  WindowPicture = Xl.xcb_generate_id(X);
  SourceAsked = Xl.xcb_render_create_picture_checked(X, SourcePicture, Source, Format, 0, nullptr);
  WindowAsked = Xl.xcb_render_create_picture_checked(X, WindowPicture, Server.Window, Format, 0, nullptr);
  static const char Nearest[] = "nearest";
  Xl.xcb_render_set_picture_filter(X, SourcePicture, sizeof Nearest - 1, Nearest, 0, nullptr);
  return true;
}

bool RenderPrepared() {
  xcb_generic_error_t* SourceRefused = Xl.xcb_request_check(Server.X, SourceAsked);
  xcb_generic_error_t* WindowRefused = Xl.xcb_request_check(Server.X, WindowAsked);
  const bool Made = SourceRefused == nullptr && WindowRefused == nullptr;
  free(SourceRefused);
  free(WindowRefused);
  return Made;
}

xcb_pixmap_t RenderSource() { return Source; }

void RenderComposite(int Left, int Top, int Width, int Height) {
  // Each pixel of the area from the frame's pixel under its centre.
  const auto Fixed = [](double Value) { return static_cast<xcb_render_fixed_t>(Value * 65536 + 0.5); };
  const xcb_render_transform_t Scaling = {Fixed(static_cast<double>(FrameWidth) / Width), 0, 0,
                                          0, Fixed(static_cast<double>(FrameHeight) / Height), 0,
                                          0, 0, Fixed(1)};
  Xl.xcb_render_set_picture_transform(Server.X, SourcePicture, Scaling);
  Xl.xcb_render_composite(Server.X, XCB_RENDER_PICT_OP_SRC, SourcePicture, XCB_NONE, WindowPicture, 0, 0, 0, 0,
                          static_cast<int16_t>(Left), static_cast<int16_t>(Top), static_cast<uint16_t>(Width),
                          static_cast<uint16_t>(Height));
}

void RenderFree() {
  if (SourcePicture != 0) Xl.xcb_render_free_picture(Server.X, SourcePicture);
  if (WindowPicture != 0) Xl.xcb_render_free_picture(Server.X, WindowPicture);
  if (Source != 0) Xl.xcb_free_pixmap(Server.X, Source);
  SourcePicture = WindowPicture = 0;
  Source = 0;
}
