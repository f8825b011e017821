// The memory functions that gcc may call even in freestanding code, with string instructions
// so that they cannot turn back into calls to themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* To, const void* From, size_t Count) {
  void* Result = To;
  size_t Dwords = Count / 4, Rest = Count % 4;
  asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
               : "+D"(To), "+S"(From), "+c"(Dwords)
               : "r"(Rest)
               : "memory");
  return Result;
}

void* memset(void* To, int Value, size_t Count) {
  void* Result = To;
  asm volatile("rep stosb" : "+D"(To), "+c"(Count) : "a"(Value) : "memory");
  return Result;
}

// Forward when the copy goes down (the decoder's window shift), else backward a byte at a
// time from the end.
void* memmove(void* To, const void* From, size_t Count) {
  if (reinterpret_cast<uintptr_t>(To) <= reinterpret_cast<uintptr_t>(From))
    return memcpy(To, From, Count);
  void* Result = To;
  uint8_t* ToEnd = static_cast<uint8_t*>(To) + Count - 1;
  const uint8_t* FromEnd = static_cast<const uint8_t*>(From) + Count - 1;
  asm volatile("std\n\trep movsb\n\tcld"
               : "+D"(ToEnd), "+S"(FromEnd), "+c"(Count)
               :
               : "memory");
  return Result;
}

}
