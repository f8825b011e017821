// A picture's pixels as pcxview shows them, decoded in process by the program's own code.
#ifndef PCXVIEW_PLATFORM_PIXBUF_LOADER_PICTURE_DECODING_H
#define PCXVIEW_PLATFORM_PIXBUF_LOADER_PICTURE_DECODING_H

#include <stddef.h>
#include <stdint.h>

const unsigned DecodedWidth = 320, DecodedHeight = 200;

// The file's Size bytes decoded into Rgb (DecodedWidth x DecodedHeight pixels of red, green
// and blue, top row first), each pixel the colour the screen shows. False, with Rgb
// untouched, for a picture the program refuses or whose header describes anything but the
// 320 x 200 picture it shows as itself (preview_rule.h). One run at a time: the program's
// state is the process's.
bool DecodePicture(const uint8_t* Bytes, size_t Size, uint8_t* Rgb);

#endif
