// Entry of the DOS program: an MZ header whose image is laid out like a .COM
// (one segment from the PSP on, code at offset 100h), so that the compiled
// code sees CS = DS = ES = SS with one base. Everything up to the checks for
// a 386 and for real mode runs on an 8086 too.
        .code16

// The header is not loaded; DOS puts the image at PSP + 10h, which is the
// same place as PSP:0100h. The fields come from the linker script.
        .section .mzheader, "a"
        .ascii  "MZ"
        .word   mzLastPageBytes         // bytes in the last 512-byte page
        .word   mzPages                 // pages of file, header included
        .word   0                       // relocations: none
        .word   2                       // header size in paragraphs
        .word   mzExtraParagraphs       // minimum: bss and stack
        .word   mzExtraParagraphs       // maximum: no more, memory stays free
        .word   0                       // SS, relative to the image
        .word   mzInitialSp
        .word   0                       // checksum, unused by DOS
        .word   0                       // IP: the image's first byte
        .word   0                       // CS, relative to the image
        .word   0x1C                    // relocation table offset
        .word   0                       // overlay number
        .word   0, 0                    // pad to 32 bytes

        .section .startup, "ax"
        .globl  dosEntry
dosEntry:
        // CS is PSP + 10h here; move to PSP:offset so CS matches DS.
        mov     $atHome, %ax
        push    %ds
        push    %ax
        lret
atHome:
        mov     %cs, %ax
        cli
        mov     %ax, %ss
        mov     $stackTop, %sp
        sti
        cld

        // A 386: flags bits 12-15 stick at 1 on an 8086 and at 0 on a 286.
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
        pushf
        pop     %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax
        jz      notA386
        popf

        // Protection enabled means a virtual 8086 monitor runs us: segment
        // limits cannot be raised under it.
        smsw    %ax
        test    $1, %al
        jnz     notRealMode

        // From here on 32-bit registers and addressing are safe.
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        mov     $bssStart, %di
        mov     $bssEnd, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        calll   dosMain
1:      hlt                             // dosMain never returns
        jmp     1b

notA386:
        popf
        mov     $noProcessorMessage, %dx
        jmp     refuse
notRealMode:
        mov     $noRealModeMessage, %dx
refuse:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C02, %ax
        int     $0x21

noProcessorMessage:
        .ascii  "This self-extractor needs a 386 or later processor.\r\n$"
noRealModeMessage:
        .ascii  "This self-extractor needs real mode; EMM386 or a like manager is active.\r\n$"

        .section .note.GNU-stack, "", @progbits
