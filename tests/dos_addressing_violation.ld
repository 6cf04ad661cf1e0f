/* Just the compiled code between the marks the addressing check looks for. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(copyRecord)
SECTIONS
{
    .text 0 : {
        compiledCodeStart = .;
        *(.text .text.*)
        compiledCodeEnd = .;
    }
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
