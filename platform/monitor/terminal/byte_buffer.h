// A growing run of bytes: an image's escape sequence is built whole, then written at once.
#ifndef PCXVIEW_PLATFORM_MONITOR_BYTE_BUFFER_H
#define PCXVIEW_PLATFORM_MONITOR_BYTE_BUFFER_H

#include <stddef.h>
#include <stdint.h>

struct ByteBuffer {
  char* Bytes;
  size_t Length, Capacity;
};

// Each returns false, leaving the buffer as it was, when memory runs out.
bool Append(ByteBuffer& Buffer, const void* Bytes, size_t Count);
bool AppendByte(ByteBuffer& Buffer, char Byte);
bool AppendText(ByteBuffer& Buffer, const char* Text);
bool AppendNumber(ByteBuffer& Buffer, unsigned Number);
// Room for Most more bytes at the end, to be written in place; the writer then sets Length
// past what it wrote. Null when memory runs out.
char* Room(ByteBuffer& Buffer, size_t Most);
// Empty again; the memory is kept for the next image.
inline void Clear(ByteBuffer& Buffer) { Buffer.Length = 0; }
void Release(ByteBuffer& Buffer);

#endif
