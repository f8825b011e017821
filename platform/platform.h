// What an IBM PC with DOS and a VGA gives the program, one small function per service.
//
// Every function takes and returns what the DOS or BIOS service takes and returns: a handle,
// a count, a DOS error code (0 for success, as the carry flag clear). The implementation is
// chosen at link time: platform/host (Linux), platform/dos (real mode), platform/web (the
// page), platform/memory (a picture in memory, for the benchmarks and fuzz targets), or the
// recording double of the tests. Each provides a service in a file of the same name
// (dos_files, dos_console, dos_breaks, video_bios, vga_hardware, heap).
#ifndef PCXVIEW_PLATFORM_PLATFORM_H
#define PCXVIEW_PLATFORM_PLATFORM_H

#include <stdint.h>

// ---- MS-DOS, interrupt 21h ----------------------------------------------------------------

// 3Dh open an existing file; Name is zero-terminated. Returns 0 or the DOS error code.
uint16_t DosOpenFile(const uint8_t* Name, uint8_t AccessCode, uint16_t* Handle);
// 3Fh read from a handle; *Got receives the number of bytes read.
uint16_t DosReadFile(uint16_t Handle, void* Buffer, uint16_t Count, uint16_t* Got);
// 40h write to a handle; *Written receives the number of bytes written.
uint16_t DosWriteFile(uint16_t Handle, const void* Buffer, uint16_t Count, uint16_t* Written);
// 42h move the file pointer: Method 0 from the start, 1 from the current position, 2 from the
// end. The offset is the 32 bits of CX:DX; *NewPosition receives DX:AX.
uint16_t DosSeekFile(uint16_t Handle, uint8_t Method, uint32_t Offset, uint32_t* NewPosition);
// 3Eh close a handle.
uint16_t DosCloseFile(uint16_t Handle);
// 06h direct console output of one character (follows a redirection of standard output).
// FFh cannot be written this way: in DL it asks DOS for input instead.
void DosDirectOutput(uint8_t Ch);
// 07h direct character input without echo; waits for a character. A key without a character
// of its own (a cursor key, a function key, Alt with a letter) comes back as 0 and is read
// whole: nothing of it is left for the next read, the next program or the prompt. A 0 of a
// redirected input is one byte like any other.
uint8_t DosDirectInput();
// 2Ch get the time of day.
void DosGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths);
// 4Ch end the process with an exit code.
[[noreturn]] void DosExit(uint8_t Code);
// The command tail of the program segment prefix: *Text points at its first byte (offset 81h),
// the result is its length (the byte at offset 80h).
uint16_t DosCommandTail(const uint8_t** Text);
// Interrupts 23h and 24h for the run: a keyboard break ends the process with 255; a critical
// error fails the service with 150 plus the device error number. Given back before the end.
void DosTakeOverBreaks();
void DosGiveBackBreaks();

// ---- Video BIOS, interrupt 10h -------------------------------------------------------------

// 00h set video mode (bit 7 clear: the video memory is cleared).
void VideoSetMode(uint8_t Mode);
// 02h set cursor position.
void VideoSetCursor(uint8_t Page, uint8_t Row, uint8_t Col);
// 09h write character and attribute at the cursor position, Count times.
void VideoWriteCharAttr(uint8_t Ch, uint8_t Attr, uint8_t Page, uint16_t Count);
// 1Ah, AL 00h read display combination: the code of the active display (BL), or 0 when the
// BIOS does not know the function, as no BIOS before the VGA's does.
enum : uint8_t {
  NoDisplayCode = 0x00,
  VgaMonoDisplayCode = 0x07,    // VGA with an analog monochrome display
  VgaColourDisplayCode = 0x08,  // VGA with an analog colour display
};
uint8_t VideoReadDisplayCombination();

// ---- VGA hardware ---------------------------------------------------------------------------

enum : uint16_t {
  DacWriteIndexPort = 0x3C8,  // DAC Address Write Mode Register
  DacDataPort = 0x3C9,        // DAC Data Register
  InputStatus1Port = 0x3DA,   // Input Status #1 (colour); bit 3 is vertical retrace
};
void PortOut(uint16_t Port, uint8_t Value);
uint8_t PortIn(uint16_t Port);
// Copies Count bytes into the mode 13h frame buffer at segment A000h, offset Offset.
void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count);

// ---- Heap -----------------------------------------------------------------------------------

// One block of Size bytes, all zero, or a null pointer when memory is short.
void* HeapAllocate(uint16_t Size);
void HeapRelease(void* Block, uint16_t Size);

#endif
