// Big real mode: DS, ES and SS get a limit of 4 GiB, so that the 32-bit
// offsets of the compiled code reach every memory block. SS keeps its B bit
// clear, so push, pop and interrupts go on using SP.
        .code16
        .section .glue, "ax"

        .p2align 3
descriptorTable:
        .quad   0
        .quad   0x008F92000000FFFF      // data, base 0, limit 4 GiB (G=1, B=0)
        .quad   0x000092000000FFFF      // data, base 0, limit 64 KiB, as real mode has it
tableRegister:
        .word   23
        .long   0                       // linear address, set by the first call

BIG_SELECTOR = 8
REAL_SELECTOR = 16

// Loads DS, ES and SS in protected mode with the selector in %bx, then goes
// back to real mode with the segment values they had. Interrupts are off
// meanwhile; no IDT is needed.
loadLimits:
        pushf
        cli
        mov     %cs, %ax
        movzwl  %ax, %eax
        shll    $4, %eax
        addl    $descriptorTable, %eax
        movl    %eax, %cs:tableRegister + 2
        lgdtl   %cs:tableRegister
        mov     %ds, %si
        mov     %es, %di
        mov     %ss, %dx
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     %si, %ds
        mov     %di, %es
        mov     %dx, %ss
        popf
        ret

// extern "C" void raiseSegmentLimits(); keeps every register but EAX.
        .globl  raiseSegmentLimits
raiseSegmentLimits:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %edx
        mov     $BIG_SELECTOR, %bx
        call    loadLimits
        popl    %edx
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

// extern "C" void restoreSegmentLimits(); the limits real mode starts with.
        .globl  restoreSegmentLimits
restoreSegmentLimits:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %edx
        mov     $REAL_SELECTOR, %bx
        call    loadLimits
        popl    %edx
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

// Other software may reset the limits to 64 KiB while this program runs: a
// disk cache that moves memory in protected mode from the timer interrupt.
// An access beyond 64 KiB then faults: #GP (INT 0Dh) or, through SP or BP,
// #SS (INT 0Ch). Real mode shares these vectors with IRQ 5 and IRQ 4, so a
// handler first asks the interrupt controller whether its IRQ is in service,
// then whether the fault is in this program's code; if so it raises the
// limits again and returns to the faulting instruction, which runs again.
// Everything else goes to the handler that was there before.
.macro LIMIT_FAULT_HANDLER name, irqBit, previous
        .globl  \name
\name:
        push    %ax
        push    %bp
        mov     %sp, %bp                // 2(%bp) AX, 4(%bp) IP, 6(%bp) CS
        mov     $0x0B, %al              // OCW3: read the in-service register
        out     %al, $0x20
        in      $0x20, %al
        mov     %al, %ah
        mov     $0x0A, %al              // back to the request register, as the BIOS has it
        out     %al, $0x20
        test    $\irqBit, %ah
        jnz     1f
        mov     %cs, %ax
        cmp     %ax, 6(%bp)
        jne     1f
        pop     %bp
        pop     %ax
        pushl   %eax
        calll   raiseSegmentLimits
        popl    %eax
        iret
1:      pop     %bp
        pop     %ax
        ljmp    *%cs:\previous
.endm

        LIMIT_FAULT_HANDLER stackFaultHandler, 0x10, previousStackFaultVector
        LIMIT_FAULT_HANDLER generalFaultHandler, 0x20, previousGeneralFaultVector

// extern "C" void unhookFaultVectors(); puts back the vectors that the
// handlers above took, straight into the vector table, so that it also
// serves inside DOS, where INT 21h cannot be called. Keeps every register.
        .globl  unhookFaultVectors
unhookFaultVectors:
        cmpb    $0, %cs:faultVectorsHooked
        je      1f
        movb    $0, %cs:faultVectorsHooked
        pushf
        push    %ds
        push    %ax
        xor     %ax, %ax
        mov     %ax, %ds
        cli
        mov     %cs:previousStackFaultVector, %ax
        mov     %ax, 0x0C * 4
        mov     %cs:previousStackFaultVector + 2, %ax
        mov     %ax, 0x0C * 4 + 2
        mov     %cs:previousGeneralFaultVector, %ax
        mov     %ax, 0x0D * 4
        mov     %cs:previousGeneralFaultVector + 2, %ax
        mov     %ax, 0x0D * 4 + 2
        pop     %ax
        pop     %ds
        popf
1:      retl

        .section .note.GNU-stack, "", @progbits
