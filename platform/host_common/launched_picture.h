// A picture handed to pcxview by its launcher, pcxview-open, whatever its path.
//
// The command line splits words at every byte up to 20h, so a path with a blank cannot be
// the one word that names the picture. The launcher puts the path in the environment and
// gives the program a one-word stand-in for it, its alias; the host's DOS open of that word
// opens the path. The word rule stays as it is, and the name the program shows (the error
// line, the window's title) reads as the path.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_LAUNCHED_PICTURE_H
#define PCXVIEW_PLATFORM_HOST_COMMON_LAUNCHED_PICTURE_H

#include <stddef.h>

// The environment variable that holds the path.
extern const char LaunchedPictureVariable[];

// The longest name the program holds; a longer word is not opened.
const size_t LongestProgramName = 255;

// Path's alias, zero-terminated, in Alias (LongestProgramName + 1 bytes): Path with each
// blank as a no-break space (U+00A0) and each other byte up to 1Fh as its control picture
// (U+2401 to U+241F), in UTF-8. When that is too long, each of those bytes becomes the one
// byte FFh, which the text screen shows as a no-break space. False when even that is too long.
bool MakePictureAlias(const char* Path, char* Alias);

#endif
