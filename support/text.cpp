/*
 * Copies bytes into length-counted text, cutting silently at the capacity; TextAssign is an append
 * to a text just emptied.
 */
#include "support/text.h"

void TextAssign(uint8_t* Length, uint8_t* Chars, uint8_t Capacity, const uint8_t* From,
                uint16_t Count) {
  *Length = 0;
  TextAppend(Length, Chars, Capacity, From, Count);
}

void TextAppend(uint8_t* Length, uint8_t* Chars, uint8_t Capacity, const uint8_t* From,
                uint16_t Count) {
  uint16_t Room = static_cast<uint16_t>(Capacity - *Length);
  // With Capacity 11 and 9 characters held, a Count of 5 becomes 2.
  if (Count > Room) Count = Room;
  uint8_t* To = Chars + *Length;
  for (uint16_t I = 0; I < Count; ++I) To[I] = From[I];
  *Length = static_cast<uint8_t>(*Length + Count);
}
