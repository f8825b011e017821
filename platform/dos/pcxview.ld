/* A .COM: one flat image loaded at offset 100h of its segment, behind the program segment
   prefix. .bss follows the image, unstored; the heap begins after it. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

ProgramSegmentPrefix = 0;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Nothing runs constructors here: there must be none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ImageEnd = .;
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
  . = ALIGN(16);
  HeapStart = .;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors would never run")
ASSERT(ImageEnd - 0x100 <= 12288, "the .COM is over its 12,288-byte budget")
