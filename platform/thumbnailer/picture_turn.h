// Runs of the thumbnailer on one picture take turns, each until its preview is in the cache.
#ifndef PCXVIEW_PLATFORM_THUMBNAILER_PICTURE_TURN_H
#define PCXVIEW_PLATFORM_THUMBNAILER_PICTURE_TURN_H

// Picture is the picture's open file, Uri its URI (or null), Modified its modification time in
// seconds, Size the preview's width. Returns once no other run's turn on the picture is under
// way, or after a bound; the turn then lasts until this run's preview is in the cache.
void TakeTurn(int Picture, const char* Uri, long long Modified, unsigned Size);

// The preview is written: the turn ends once the file manager has it in its cache. A run that
// ends without calling this ends its turn as it ends.
void PreviewWritten();

#endif
