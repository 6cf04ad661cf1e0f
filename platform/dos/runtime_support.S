// The block helpers that compiled code calls, and the one way it reads memory
// outside the data segment. gcc -m16 would write string instructions with
// 16-bit SI, DI and CX (the build forbids them); these use 32-bit addressing
// like the compiled code.
        .code16
        .section .glue, "ax"

// void* memcpy(void* destination, const void* source, size_t count)
        .globl  memcpy
memcpy:
        pushl   %esi
        pushl   %edi
        movl    12(%esp), %edi
        movl    16(%esp), %esi
        movl    20(%esp), %ecx
        movl    %edi, %eax
        addr32 rep movsb
        popl    %edi
        popl    %esi
        retl

// void* memmove(void* destination, const void* source, size_t count)
        .globl  memmove
memmove:
        pushl   %esi
        pushl   %edi
        movl    12(%esp), %edi
        movl    16(%esp), %esi
        movl    20(%esp), %ecx
        movl    %edi, %eax
        cmpl    %esi, %edi
        jbe     1f
        // Destination above the source: copy from the end down.
        leal    -1(%esi,%ecx), %esi
        leal    -1(%edi,%ecx), %edi
        std
        addr32 rep movsb
        cld
        jmp     2f
1:      addr32 rep movsb
2:      popl    %edi
        popl    %esi
        retl

// void* memset(void* destination, int value, size_t count)
        .globl  memset
memset:
        pushl   %edi
        movl    8(%esp), %edi
        movl    12(%esp), %eax
        movl    16(%esp), %ecx
        pushl   %edi
        addr32 rep stosb
        popl    %eax
        popl    %edi
        retl

// uint8_t readFarByte(uint16_t segment, uint16_t offset): the PSP and the
// environment lie below the data segment.
        .globl  readFarByte
readFarByte:
        push    %es
        mov     6(%esp), %es
        movzwl  10(%esp), %eax
        movzbl  %es:(%eax), %eax
        pop     %es
        retl

        .section .note.GNU-stack, "", @progbits
