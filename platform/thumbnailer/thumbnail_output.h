// The thumbnailer's monitor: in place of a window, a PNG file of the frame at the key wait.
#ifndef PCXVIEW_PLATFORM_THUMBNAILER_THUMBNAIL_OUTPUT_H
#define PCXVIEW_PLATFORM_THUMBNAILER_THUMBNAIL_OUTPUT_H

const unsigned ThumbnailMaxSize = 4096;

// The PNG goes to Path, Size pixels wide and three quarters of that high (4:3, as a VGA
// monitor shows mode 13h), each pixel the frame's pixel under its centre.
void ThumbnailTo(const char* Path, unsigned Size);

// The picture's URI and modification time (seconds since 1970), written into the PNG as the
// thumbnail cache's Thumb::URI and Thumb::MTime: a file manager that keeps the PNG as it is
// (PCManFM's) then has a valid cache entry. Without a call, the PNG carries neither.
void ThumbnailOf(const char* Uri, long long ModifiedSeconds);

#endif
