// DOS file services: the page's script holds the picture's bytes and answers for them.
#include "platform/platform.h"
#include "platform/web/page.h"

// These five services pass their arguments to the script unchanged and hand back its 16-bit code
// as their own. Callers such as ReadPicture take 0 as success and keep any other value as the
// pending I/O result.
uint16_t DosOpenFile(const uint8_t* Name, uint8_t AccessCode, uint16_t* Handle) {
  return PageOpenFile(Name, AccessCode, Handle);
}

uint16_t DosReadFile(uint16_t Handle, void* Buffer, uint16_t Count, uint16_t* Got) {
  return PageReadFile(Handle, Buffer, Count, Got);
}

uint16_t DosWriteFile(uint16_t Handle, const void* Buffer, uint16_t Count, uint16_t* Written) {
  return PageWriteFile(Handle, Buffer, Count, Written);
}

uint16_t DosSeekFile(uint16_t Handle, uint8_t Method, uint32_t Offset, uint32_t* NewPosition) {
  return PageSeekFile(Handle, Method, Offset, NewPosition);
}

uint16_t DosCloseFile(uint16_t Handle) { return PageCloseFile(Handle); }
