/* The DOS program: an MZ header, then an image laid out like a .COM (linked
   at offset 100h of the PSP's segment), then data and stack, all inside the
   one 64 KiB segment that CS, DS, ES and SS start with. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dosEntry)

STACK_SIZE = 0x2000;
HEADER_SIZE = 0x20;

SECTIONS
{
    . = 0x100 - HEADER_SIZE;
    .mzheader : { KEEP(*(.mzheader)) }
    . = 0x100;
    /* Hand-written code first; the compiled code behind it is checked for
       16-bit addressing (scripts/check_dos_addressing.sh). */
    .text : {
        KEEP(*(.startup))
        *(.glue)
        compiledCodeStart = .;
        *(.text .text.*)
        compiledCodeEnd = .;
    }
    .rodata : {
        *(.rodata .rodata.*)
        constructorsStart = .;
        KEEP(*(.init_array* .ctors*))
        constructorsEnd = .;
    }
    .data : { *(.data .data.*) }
    imageEnd = .;
    .bss (NOLOAD) : {
        bssStart = .;
        *(.bss .bss.*) *(COMMON)
        bssEnd = .;
    }
    . = ALIGN(16);
    . += STACK_SIZE;
    stackTop = .;
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}

/* The file: header and image; what follows (bss, stack) is only allocated. */
mzFileSize = imageEnd - (0x100 - HEADER_SIZE);
mzLastPageBytes = mzFileSize % 512;
mzPages = (mzFileSize + 511) / 512;
mzExtraParagraphs = (stackTop - imageEnd + 15) / 16;
mzInitialSp = stackTop - 0x100;

ASSERT(SIZEOF(.mzheader) == HEADER_SIZE, "the MZ header must be 32 bytes")
ASSERT(constructorsEnd == constructorsStart, "nothing runs static constructors: there must be none")
ASSERT(stackTop <= 0xFFF0, "code, data and stack must fit one segment")
