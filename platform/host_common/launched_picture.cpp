// The launched picture's alias and its variable (launched_picture.h). Holds no state.
#include "platform/host_common/launched_picture.h"

#include <string.h>

const char LaunchedPictureVariable[] = "PCXVIEW_PICTURE";

namespace {

// The stand-in for a separating byte, in UTF-8; Short asks for the one-byte form.
size_t StandIn(unsigned char Byte, bool Short, char* To) {
  if (Short) {
    To[0] = static_cast<char>(0xFF);
    return 1;
  }
  if (Byte == ' ') {
    To[0] = static_cast<char>(0xC2);
    To[1] = static_cast<char>(0xA0);
    return 2;
  }
  const unsigned CodePoint = 0x2400 + Byte;
  To[0] = static_cast<char>(0xE0 | (CodePoint >> 12));
  To[1] = static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
  To[2] = static_cast<char>(0x80 | (CodePoint & 0x3F));
  return 3;
}

bool Spell(const char* Path, bool Short, char* Alias) {
  size_t Length = 0;
  for (const char* C = Path; *C != 0; ++C) {
    const unsigned char Byte = static_cast<unsigned char>(*C);
    char Bytes[3] = {*C};
    const size_t N = Byte <= ' ' ? StandIn(Byte, Short, Bytes) : 1;
    if (Length + N > LongestProgramName) return false;
    memcpy(Alias + Length, Bytes, N);
    Length += N;
  }
  Alias[Length] = 0;
  return true;
}

}  // namespace

bool MakePictureAlias(const char* Path, char* Alias) {
  return Spell(Path, false, Alias) || Spell(Path, true, Alias);
}
