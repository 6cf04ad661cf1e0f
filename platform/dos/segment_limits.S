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

        .section .note.GNU-stack, "", @progbits
