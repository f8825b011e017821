// What the page's script gives the module: the services of the PC it emulates, one import
// each. Buffers are passed as addresses in the module's memory, which the script reads and
// writes itself. Two of them may keep the page waiting (the key and the retrace): the module
// is suspended there and resumed when they come (Asyncify, see web.cmake).
#ifndef PCXVIEW_PLATFORM_WEB_PAGE_H
#define PCXVIEW_PLATFORM_WEB_PAGE_H

#include <stdint.h>

#define PAGE_IMPORT(Name) __attribute__((import_module("page"), import_name(Name)))

extern "C" {

// DOS file services on the picture the page was given.
PAGE_IMPORT("open_file")
uint16_t PageOpenFile(const uint8_t* Name, uint8_t AccessCode, uint16_t* Handle);
PAGE_IMPORT("read_file")
uint16_t PageReadFile(uint16_t Handle, void* Buffer, uint16_t Count, uint16_t* Got);
PAGE_IMPORT("write_file")
uint16_t PageWriteFile(uint16_t Handle, const void* Buffer, uint16_t Count, uint16_t* Written);
PAGE_IMPORT("seek_file")
uint16_t PageSeekFile(uint16_t Handle, uint8_t Method, uint32_t Offset, uint32_t* NewPosition);
PAGE_IMPORT("close_file") uint16_t PageCloseFile(uint16_t Handle);

// The console, the clock, the command tail and the end of the run.
PAGE_IMPORT("direct_output") void PageDirectOutput(uint8_t Ch);
PAGE_IMPORT("read_key") uint8_t PageReadKey();  // suspends until a key, a click or a tap
PAGE_IMPORT("get_time")
void PageGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths);
PAGE_IMPORT("command_tail") uint16_t PageCommandTail(uint8_t* Buffer, uint16_t Capacity);
// Does not come back: the script ends the run there.
[[noreturn]] PAGE_IMPORT("exit") void PageExit(uint8_t Code);

// The video BIOS's text services and the emulated VGA.
PAGE_IMPORT("set_mode") void PageSetMode(uint8_t Mode);
PAGE_IMPORT("set_cursor") void PageSetCursor(uint8_t Page, uint8_t Row, uint8_t Col);
PAGE_IMPORT("write_char_attr")
void PageWriteCharAttr(uint8_t Ch, uint8_t Attr, uint8_t Page, uint16_t Count);
PAGE_IMPORT("port_out") void PagePortOut(uint16_t Port, uint8_t Value);
PAGE_IMPORT("port_in") uint8_t PagePortIn(uint16_t Port);  // suspends for the next retrace
PAGE_IMPORT("frame_write") void PageFrameWrite(uint16_t Offset, const void* Source, uint16_t Count);
}

#endif
