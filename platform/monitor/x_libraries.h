// The X libraries the window uses, loaded with dlopen when it opens, never linked: a run on
// a terminal must not pay for them. Their headers give the types and the functions'
// signatures; Xlib's macros (DefaultScreen and the like) only read the Display.
#ifndef PCXVIEW_PLATFORM_MONITOR_X_LIBRARIES_H
#define PCXVIEW_PLATFORM_MONITOR_X_LIBRARIES_H

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#define X11_FUNCTIONS(X)                                                                       \
  X(XOpenDisplay) X(XCloseDisplay) X(XSetErrorHandler) X(XSetIOErrorHandler) X(XSync)         \
  X(XFlush) X(XPending) X(XNextEvent) X(XMatchVisualInfo) X(XCreateColormap) X(XCreateWindow) \
  X(XDestroyWindow) X(XMapWindow) X(XInternAtoms) X(XChangeProperty) X(XSetWMProtocols)        \
  X(XSetWMNormalHints) X(XSetClassHint) X(XCreateGC) X(XFreeGC) X(XCreateImage) X(XPutImage)   \
  X(XLookupString) X(XSendEvent) X(XMoveResizeWindow) X(XGetWindowProperty) X(XFree)          \
  X(XkbSetDetectableAutoRepeat) X(XCreatePixmap) X(XGetGeometry) X(XGetImage) X(XFreePixmap)
#define XEXT_FUNCTIONS(X) X(XShmQueryExtension) X(XShmCreateImage) X(XShmAttach) X(XShmDetach) X(XShmPutImage)
#define XRENDER_FUNCTIONS(X)                                                                   \
  X(XRenderQueryExtension) X(XRenderFindVisualFormat) X(XRenderCreatePicture)                 \
  X(XRenderSetPictureFilter) X(XRenderSetPictureTransform) X(XRenderComposite)

#define X_POINTER(Name) decltype(&::Name) Name;
// libX11, and libXext's shared-memory images (HasShm: loaded, and not refused by the server).
struct XLibrary {
  X11_FUNCTIONS(X_POINTER)
  XEXT_FUNCTIONS(X_POINTER)
  bool HasShm;
};
// libXrender: the server scales the frame.
struct RenderLibrary {
  XRENDER_FUNCTIONS(X_POINTER)
  bool Loaded;
};
#undef X_POINTER

extern XLibrary Xl;
extern RenderLibrary Xr;

// libX11, and what there is of the others; false, said in a line on stderr, without libX11.
bool LoadX();

// A request the server refused, noted by the error handler the window installs: a refused
// request is no reason to end. Cleared before a request whose failure matters and read after
// the round trip that answers it.
extern bool XFailed;
int RememberXError(Display*, XErrorEvent*);

#endif
