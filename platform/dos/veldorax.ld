/* The DOS program: an MZ header, the code in a segment of its own (CS), then
   one 64 KiB data segment (DS = ES = SS) that holds the static data, the
   stack, and behind them the state block and both buffers, carved from the
   program's own DOS block (platform/dos/dos_memory.cpp). The compiled code
   forms no address at or above 64 KiB of either segment, so it runs in
   virtual 8086 mode as in real mode. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dosEntry)

HEADER_SIZE = 0x20;
STACK_SIZE = 0x1000;
/* The data segment's last paragraph stays unused, so that a word read at a
   buffer's last byte still stays inside the segment. */
WINDOW_PARAGRAPHS = 0xFFF;
/* The adaptive expander's state (adaptiveStateSize(), 40,214 bytes), in
   paragraphs; the memory report test holds it to the core's figure. */
STATE_BLOCK_PARAGRAPHS = 2514;
/* The least free memory from which the buffer sizing gives both buffers
   1,024 bytes: the input buffer takes half of it less 375 paragraphs, and
   64 paragraphs need a half of 375 + 64. */
BUFFER_PARAGRAPHS_NEEDED = 2 * (375 + 64);

SECTIONS
{
    .mzheader 0 : AT(0) { KEEP(*(.mzheader)) }

    /* Code: CS is the load segment, so offsets count from the image's
       first byte. Hand-written code first; the compiled code behind it is
       checked for 16-bit addressing (scripts/check_dos_addressing.sh). */
    .text 0 : AT(HEADER_SIZE) {
        KEEP(*(.startup))
        *(.glue)
        compiledCodeStart = .;
        *(.text .text.*)
        compiledCodeEnd = .;
        . = ALIGN(16);
    }
    codeSize = SIZEOF(.text);

    /* Data: its offsets begin at 16, so that no object sits at address 0,
       which C++ takes for a null pointer. The data segment therefore starts
       one paragraph before the data's first byte. */
    dataLoadDistance = HEADER_SIZE + codeSize - 16;
    .rodata 16 : AT(ADDR(.rodata) + dataLoadDistance) {
        *(.rodata .rodata.*)
        constructorsStart = .;
        KEEP(*(.init_array* .ctors*))
        constructorsEnd = .;
    }
    .data : AT(ADDR(.data) + dataLoadDistance) { *(.data .data.*) }
    imageEnd = .;
    .bss (NOLOAD) : {
        bssStart = .;
        *(.bss .bss.*) *(COMMON)
        bssEnd = .;
    }
    . = ALIGN(16);
    stackBottom = .;
    . += STACK_SIZE;
    stackTop = .;
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}

/* Paragraphs from the load segment to the data segment. */
dataSegmentDistance = codeSize / 16 - 1;
windowEnd = WINDOW_PARAGRAPHS * 16;

/* The file: header, code and the data's initialised part; bss and stack are
   only allocated, and DOS is asked for the whole window where it has it. */
mzFileSize = HEADER_SIZE + codeSize + (imageEnd - 16);
mzLastPageBytes = mzFileSize % 512;
mzPages = (mzFileSize + 511) / 512;
mzMinimumParagraphs = (stackTop - imageEnd + 15) / 16;
mzMaximumParagraphs = WINDOW_PARAGRAPHS - (imageEnd + 15) / 16;
mzHeaderParagraphs = HEADER_SIZE / 16;

ASSERT(SIZEOF(.mzheader) == HEADER_SIZE, "the MZ header must fill HEADER_SIZE bytes")
ASSERT(constructorsEnd == constructorsStart, "nothing runs static constructors: there must be none")
ASSERT(codeSize <= 0x10000, "the code must fit its segment")
ASSERT(stackTop % 16 == 0, "the blocks begin at the paragraph behind the stack")
ASSERT(stackTop / 16 + STATE_BLOCK_PARAGRAPHS + BUFFER_PARAGRAPHS_NEEDED <= WINDOW_PARAGRAPHS,
       "the data segment must leave room for the state block and two buffers of 1,024 bytes")
