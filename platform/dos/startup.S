// Entry of the DOS program. DOS loads the image at PSP + 10h: the code runs
// from there (CS), and the header's SS:SP already point into the data
// segment behind the code, which also becomes DS and ES. Everything up to
// the check for a 386 runs on an 8086 too.
#include "platform/dos/dos_memory_report.h"
        .code16

// The header is not loaded. The fields come from the linker script.
        .section .mzheader, "a"
        .ascii  "MZ"
        .word   mzLastPageBytes         // bytes in the last 512-byte page
        .word   mzPages                 // pages of file, header included
        .word   0                       // relocations: none
        .word   mzHeaderParagraphs
        .word   mzMinimumParagraphs     // bss and stack
        .word   mzMaximumParagraphs     // up to the data segment's end
        .word   dataSegmentDistance     // SS, relative to the image
        .word   stackTop                // SP
        .word   0                       // checksum, unused by DOS
        .word   dosEntry                // IP
        .word   0                       // CS, relative to the image
        .word   0x1C                    // relocation table offset
        .word   0                       // overlay number
        .word   0, 0                    // pad to 32 bytes

        .section .startup, "ax"
        .globl  dosEntry
dosEntry:
        mov     %ds, %bx                // the PSP, kept in BX until dosMain
        mov     %ss, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %cs:handlerDataSegment
        cld

        // A 386: flags bits 12-15 stick at 1 on an 8086; protection enabled
        // means a 386 or later running us in virtual 8086 mode; in real
        // mode, bits 12-14 stick at 0 on a 286.
        pushf
        pushf
        pop     %ax
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      notA386
        .byte   0x0F, 0x01, 0xE0        // smsw %ax (a 286 instruction)
        test    $1, %al
        jnz     a386
        pushf
        pop     %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax
        jz      notA386
a386:
        popf

        // From here on 32-bit registers and addressing are safe.
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        mov     $bssStart, %di
        mov     $bssEnd, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
#ifdef VELDORAX_DOS_MEMORY_REPORT
        // Marks the stack below the caller's frames, for the report of the
        // deepest use.
        mov     $stackBottom, %di
        mov     %sp, %cx
        sub     $64, %cx
        sub     %di, %cx
        mov     $DOS_STACK_MARK, %al
        rep stosb
#endif
        movzwl  %bx, %ebx
        pushl   %ebx
        calll   dosMain
1:      hlt                             // dosMain never returns
        jmp     1b

notA386:
        popf
        push    %cs
        pop     %ds
        mov     $noProcessorMessage, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C02, %ax
        int     $0x21

noProcessorMessage:
        .ascii  "This self-extractor needs a 386 or later processor.\r\n$"

// The data segment, for the handlers that DOS calls with its own DS.
        .globl  handlerDataSegment
handlerDataSegment:
        .word   0

        .section .note.GNU-stack, "", @progbits
