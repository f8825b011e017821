// Length-prefixed byte strings with a declared capacity; an assignment or append that would
// pass the capacity is cut there.
#ifndef PCXVIEW_SUPPORT_TEXT_H
#define PCXVIEW_SUPPORT_TEXT_H

#include <stdint.h>

template <uint8_t Capacity>
struct Text {
  uint8_t Length;
  uint8_t Chars[Capacity];
};

// The untyped core, so that every capacity shares one copy of the code.
void TextAssign(uint8_t* Length, uint8_t* Chars, uint8_t Capacity, const uint8_t* From,
                uint16_t Count);
void TextAppend(uint8_t* Length, uint8_t* Chars, uint8_t Capacity, const uint8_t* From,
                uint16_t Count);

template <uint8_t Capacity>
inline void Assign(Text<Capacity>& To, const uint8_t* From, uint16_t Count) {
  TextAssign(&To.Length, To.Chars, Capacity, From, Count);
}
template <uint8_t Capacity, uint8_t Other>
inline void Assign(Text<Capacity>& To, const Text<Other>& From) {
  TextAssign(&To.Length, To.Chars, Capacity, From.Chars, From.Length);
}
template <uint8_t Capacity>
inline void Append(Text<Capacity>& To, const uint8_t* From, uint16_t Count) {
  TextAppend(&To.Length, To.Chars, Capacity, From, Count);
}
template <uint8_t Capacity, uint8_t Other>
inline void Append(Text<Capacity>& To, const Text<Other>& From) {
  TextAppend(&To.Length, To.Chars, Capacity, From.Chars, From.Length);
}

// A literal as bytes, with its length known at compile time.
template <uint16_t N>
inline const uint8_t* LiteralBytes(const char (&Literal)[N]) {
  return reinterpret_cast<const uint8_t*>(Literal);
}
#define LITERAL(s) LiteralBytes(s), static_cast<uint16_t>(sizeof(s) - 1)

#endif
