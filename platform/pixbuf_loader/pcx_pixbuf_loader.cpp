// GdkPixbuf's loader module for PCX pictures, so that every GTK program opens them and file
// managers that hand small pictures to GdkPixbuf (PCManFM) preview them: the picture is
// decoded by the program's own code (picture_decoding.h) with the same refusals as the
// thumbnailer's, and a refused picture is an error, never an end of the program that loaded
// us. The file's bytes are gathered as they come and decoded at the end, since the palette is
// the file's last 769 bytes.
#define GDK_PIXBUF_ENABLE_BACKEND  // the module's side of GdkPixbuf's interface
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string.h>

#include "platform/pixbuf_loader/picture_decoding.h"

namespace {

// Far above any picture the program reads (its bands and palette lie within the first
// megabytes of what it reads), and below what would make a program that loads one swap.
const size_t MostBytes = 256u << 20;

// The program's state is the process's: one picture at a time, whichever thread loads it.
// (GdkPixbuf does not keep the threads of a program out of a loader that is not marked
// thread-safe: tumbler's thumbnail threads meet here.)
G_LOCK_DEFINE_STATIC(Program);

struct Loading {
  GdkPixbufModuleSizeFunc Size;
  GdkPixbufModulePreparedFunc Prepared;
  GdkPixbufModuleUpdatedFunc Updated;
  gpointer Data;
  GByteArray* Bytes;
};

void Refused(GError** Error) {
  g_set_error_literal(Error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                      "not a 320 x 200 PCX picture of 256 colours that pcxview shows");
}

// The picture of Bytes as a new pixbuf, or null with Error set.
GdkPixbuf* Decoded(const guint8* Bytes, size_t Size, GError** Error) {
  GdkPixbuf* Pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, DecodedWidth, DecodedHeight);
  if (Pixbuf == nullptr) {
    g_set_error_literal(Error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "no memory for the picture");
    return nullptr;
  }
  guint8* Rgb = static_cast<guint8*>(g_malloc(DecodedWidth * DecodedHeight * 3));
  G_LOCK(Program);
  const bool Shown = DecodePicture(Bytes, Size, Rgb);
  G_UNLOCK(Program);
  if (!Shown) {
    g_free(Rgb);
    g_object_unref(Pixbuf);
    Refused(Error);
    return nullptr;
  }
  guint8* Pixels = gdk_pixbuf_get_pixels(Pixbuf);
  const int Stride = gdk_pixbuf_get_rowstride(Pixbuf);
  for (unsigned Y = 0; Y < DecodedHeight; ++Y)
    memcpy(Pixels + static_cast<size_t>(Y) * Stride, Rgb + Y * DecodedWidth * 3, DecodedWidth * 3);
  g_free(Rgb);
  return Pixbuf;
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc Size, GdkPixbufModulePreparedFunc Prepared,
                   GdkPixbufModuleUpdatedFunc Updated, gpointer Data, GError**) {
  Loading* Load = g_new0(Loading, 1);
  *Load = {Size, Prepared, Updated, Data, g_byte_array_new()};
  return Load;
}

gboolean LoadIncrement(gpointer Context, const guchar* Buffer, guint Count, GError** Error) {
  Loading* Load = static_cast<Loading*>(Context);
  if (Load->Bytes->len + static_cast<size_t>(Count) > MostBytes) {
    Refused(Error);
    return FALSE;
  }
  g_byte_array_append(Load->Bytes, Buffer, Count);
  return TRUE;
}

gboolean StopLoad(gpointer Context, GError** Error) {
  Loading* Load = static_cast<Loading*>(Context);
  GdkPixbuf* Pixbuf = nullptr;
  gboolean Loaded = FALSE;
  int Width = DecodedWidth, Height = DecodedHeight;
  if (Load->Size != nullptr) Load->Size(&Width, &Height, Load->Data);
  if (Width == 0 || Height == 0) {
    // The caller wanted the size alone.
    Loaded = TRUE;
  } else if ((Pixbuf = Decoded(Load->Bytes->data, Load->Bytes->len, Error)) != nullptr) {
    if (Load->Prepared != nullptr) Load->Prepared(Pixbuf, nullptr, Load->Data);
    if (Load->Updated != nullptr) Load->Updated(Pixbuf, 0, 0, DecodedWidth, DecodedHeight, Load->Data);
    g_object_unref(Pixbuf);
    Loaded = TRUE;
  }
  g_byte_array_unref(Load->Bytes);
  g_free(Load);
  return Loaded;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* Module) {
  Module->begin_load = BeginLoad;
  Module->stop_load = StopLoad;
  Module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* Info) {
  // The manufacturer's byte, any version and encoding, 8 bits a pixel.
  static GdkPixbufModulePattern Signature[] = {
      {const_cast<gchar*>("\x0a??\x08"), const_cast<gchar*>(" ** "), 100},
      {nullptr, nullptr, 0},
  };
  static const gchar* MimeTypes[] = {"image/vnd.zbrush.pcx", "image/x-pcx", nullptr};
  static const gchar* Extensions[] = {"pcx", nullptr};
  Info->name = const_cast<gchar*>("pcx");
  Info->signature = Signature;
  Info->description = const_cast<gchar*>("PCX picture, 320 x 200 in 256 colours");
  Info->mime_types = const_cast<gchar**>(MimeTypes);
  Info->extensions = const_cast<gchar**>(Extensions);
  // Thread-safe: the decoding takes its turn under the module's lock.
  Info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  Info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
