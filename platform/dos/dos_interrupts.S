// The one way into DOS from compiled code, and the handlers that DOS calls
// back: Ctrl-C (INT 23h) and critical errors (INT 24h).
        .code16
        .section .glue, "ax"

// extern "C" void callDos(DosRegisters* registers);
// Loads EAX-EDI, DS and ES from the record, issues INT 21h and stores them
// back with the flags. Layout: eax ebx ecx edx esi edi (4 bytes each), then
// ds es flags (2 bytes each).
        .globl  callDos
callDos:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
        push    %ds
        push    %es
        pushl   %ebp
        movl    4(%ebp), %ebx
        movl    8(%ebp), %ecx
        movl    12(%ebp), %edx
        movl    16(%ebp), %esi
        movl    20(%ebp), %edi
        movl    0(%ebp), %eax
        mov     26(%ebp), %es
        mov     24(%ebp), %ds
        int     $0x21
        // 16-bit code in DOS never sets the upper half of ESP, but a
        // 386-aware driver might: the compiled code addresses through ESP.
        movzwl  %sp, %esp
        pushf
        pushl   %ebp
        movl    6(%esp), %ebp
        movl    %eax, 0(%ebp)
        movl    %ebx, 4(%ebp)
        movl    %ecx, 8(%ebp)
        movl    %edx, 12(%ebp)
        movl    %esi, 16(%ebp)
        movl    %edi, 20(%ebp)
        mov     %ds, 24(%ebp)
        mov     %es, 26(%ebp)
        popl    %eax
        pop     %ax
        mov     %ax, 28(%ebp)
        popl    %ebp
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// INT 23h. DOS calls it from inside one of our INT 21h calls, on our stack,
// with a DS of its own. While a step must not be cut (breakHeld), the break
// is only noted and DOS goes on with the call; otherwise the run ends here.
        .globl  breakHandler
breakHandler:
        push    %ds
        mov     %cs:handlerDataSegment, %ds
        cmpb    $0, breakHeld
        jne     1f
        mov     %ds, %ax
        mov     %ax, %es
        movzwl  %sp, %esp
        cld
        calll   endRunOnBreak
1:      movb    $1, breakPending
        pop     %ds
        iret

// INT 24h: fail the call that met the critical error (DOS 3 and later), so
// that it comes back with an error the program reports and cleans up after.
// Where DOS allows no Fail (AH bit 3 clear from DOS 3.1 on), abort as DOS
// itself would: nothing else can be done from inside DOS.
        .globl  criticalErrorHandler
criticalErrorHandler:
        test    $0x08, %ah
        jnz     1f
        push    %ds
        mov     %cs:handlerDataSegment, %ds
        cmpb    $0, failAlwaysAllowed
        pop     %ds
        jne     1f
        mov     $2, %al
        iret
1:      mov     $3, %al
        iret

        .section .note.GNU-stack, "", @progbits
