// The server's own scaling of the window's picture, through the RENDER extension: the frame
// goes to it once at 320 x 200 in the window's pixel format, and is drawn from there at any
// size with nearest-neighbour sampling. That sends and touches 64,000 pixels instead of the
// window's million or more (which counts most over a network).
//
// Asked in the window's first turns, as the rest of its image (window_image.h).
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_RENDER_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_WINDOW_RENDER_H

#include "platform/monitor/window/window_image_memory.h"

// Whether to ask for RENDER at all, its extension's data asked for when so.
void RenderAsk();
void RenderAskFormats();
void RenderTakeFormats();
// The frame's pixmap and the pictures made, unanswered; false when RENDER is not to be used.
bool RenderPrepare();
// Their answers: false when the server refused one.
bool RenderPrepared();
// The pixmap the frame goes to.
xcb_pixmap_t RenderSource();
// The frame drawn into the window's area Width x Height at Left, Top.
void RenderComposite(int Left, int Top, int Width, int Height);
void RenderFree();

#endif
