// The growing byte run (byte_buffer.h): it doubles when full, so an image is built in a few
// allocations. Owns nothing beyond the buffers it is handed.
#include "platform/monitor/terminal/byte_buffer.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Keeps every write behind one growth check: the appenders and Room call Reserve first, so a
// failed allocation leaves bytes and length untouched. Growth may move the block, so a pointer
// from Room holds only until the next call that reserves. A buffer must begin zeroed or with
// memory from malloc's family, since it goes to realloc and free.
bool Reserve(ByteBuffer& Buffer, size_t More) {
  if (Buffer.Capacity - Buffer.Length >= More) return true;
  // With 4000 bytes held of 4096 and 5000 more wanted, the capacity goes through 8192 to 16384.
  size_t Capacity = Buffer.Capacity < 4096 ? 4096 : Buffer.Capacity;
  while (Capacity - Buffer.Length < More) Capacity *= 2;
  char* Grown = static_cast<char*>(realloc(Buffer.Bytes, Capacity));
  if (Grown == nullptr) return false;
  Buffer.Bytes = Grown;
  Buffer.Capacity = Capacity;
  return true;
}

}  // namespace

bool Append(ByteBuffer& Buffer, const void* Bytes, size_t Count) {
  if (!Reserve(Buffer, Count)) return false;
  memcpy(Buffer.Bytes + Buffer.Length, Bytes, Count);
  Buffer.Length += Count;
  return true;
}

bool AppendByte(ByteBuffer& Buffer, char Byte) {
  if (!Reserve(Buffer, 1)) return false;
  Buffer.Bytes[Buffer.Length++] = Byte;
  return true;
}

bool AppendText(ByteBuffer& Buffer, const char* Text) { return Append(Buffer, Text, strlen(Text)); }

bool AppendNumber(ByteBuffer& Buffer, unsigned Number) {
  // Ten digits hold the largest 32-bit number, 4294967295. They are filled from the end, and the
  // loop runs once even for 0.
  char Digits[10];
  size_t Count = 0;
  do {
    Digits[sizeof Digits - ++Count] = static_cast<char>('0' + Number % 10);
    Number /= 10;
  } while (Number != 0);
  return Append(Buffer, Digits + sizeof Digits - Count, Count);
}

char* Room(ByteBuffer& Buffer, size_t Most) {
  return Reserve(Buffer, Most) ? Buffer.Bytes + Buffer.Length : nullptr;
}

void Release(ByteBuffer& Buffer) {
  free(Buffer.Bytes);
  Buffer = ByteBuffer{nullptr, 0, 0};
}
