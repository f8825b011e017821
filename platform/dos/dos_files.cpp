// DOS file services, interrupt 21h.
#include "platform/dos/dos.h"
#include "platform/platform.h"

enum : uint16_t {
  FailedByCriticalError = 0x53,  // the INT 24h handler answered "fail"
  DeviceErrorBase = 150,         // 150 write-protected, 152 drive not ready, ...
};

uint16_t DosService(uint8_t Function, Registers& R) {
  CriticalErrorSeen = 0;
  R.ah = Function;
  DosInterrupt(DosInterruptNumber, &R);
  if ((R.flags & CarryFlag) == 0) return 0;
  if (R.ax == FailedByCriticalError && CriticalErrorSeen)
    return static_cast<uint16_t>(DeviceErrorBase + CriticalErrorNumber);
  return R.ax;
}

// 3Dh open an existing file: AL access code, DS:DX the name; AX the handle.
uint16_t DosOpenFile(const uint8_t* Name, uint8_t AccessCode, uint16_t* Handle) {
  Registers R = NewRegisters();
  R.al = AccessCode;
  R.dx = Near(Name);
  const uint16_t Code = DosService(0x3D, R);
  if (Code == 0) *Handle = R.ax;
  return Code;
}

// 3Fh read: BX handle, CX count, DS:DX buffer; AX the count read.
uint16_t DosReadFile(uint16_t Handle, void* Buffer, uint16_t Count, uint16_t* Got) {
  Registers R = NewRegisters();
  R.bx = Handle;
  R.cx = Count;
  R.dx = Near(Buffer);
  const uint16_t Code = DosService(0x3F, R);
  *Got = Code == 0 ? R.ax : 0;
  return Code;
}

// 40h write: BX handle, CX count, DS:DX buffer; AX the count written.
uint16_t DosWriteFile(uint16_t Handle, const void* Buffer, uint16_t Count, uint16_t* Written) {
  Registers R = NewRegisters();
  R.bx = Handle;
  R.cx = Count;
  R.dx = Near(Buffer);
  const uint16_t Code = DosService(0x40, R);
  *Written = Code == 0 ? R.ax : 0;
  return Code;
}

// 42h move the file pointer: AL method, BX handle, CX:DX offset; DX:AX the new position.
uint16_t DosSeekFile(uint16_t Handle, uint8_t Method, uint32_t Offset, uint32_t* NewPosition) {
  Registers R = NewRegisters();
  R.al = Method;
  R.bx = Handle;
  R.cx = static_cast<uint16_t>(Offset >> 16);
  R.dx = static_cast<uint16_t>(Offset);
  const uint16_t Code = DosService(0x42, R);
  if (Code == 0) *NewPosition = static_cast<uint32_t>(R.dx) << 16 | R.ax;
  return Code;
}

// 3Eh close: BX handle.
uint16_t DosCloseFile(uint16_t Handle) {
  Registers R = NewRegisters();
  R.bx = Handle;
  return DosService(0x3E, R);
}
