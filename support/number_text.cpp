#include "support/number_text.h"

NumberText LongToText(int32_t Value) {
  // Work on the magnitude as unsigned, so that the most negative value needs no special case.
  uint32_t Magnitude = Value < 0 ? 0u - static_cast<uint32_t>(Value) : static_cast<uint32_t>(Value);
  uint8_t Digits[10];
  uint8_t Count = 0;
  do {
    Digits[Count++] = static_cast<uint8_t>('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);

  NumberText Result = {0, {}};
  if (Value < 0) Result.Chars[Result.Length++] = '-';
  while (Count != 0) Result.Chars[Result.Length++] = Digits[--Count];
  return Result;
}

NumberText TwoDigits(uint16_t Value) {
  NumberText Digits = LongToText(Value);
  if (Digits.Length != 1) return Digits;
  NumberText Result = {2, {'0', Digits.Chars[0]}};
  return Result;
}
