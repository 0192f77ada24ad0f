; A partition boot sector for the boot-code check: prints "BOOT-OK" through the BIOS (which
; QEMU without a display mirrors to the serial console), then halts.
        bits    16
        org     0x7C00

start:
        xor     ax, ax
        mov     ds, ax
        mov     si, message
.next:
        lodsb
        test    al, al
        jz      .halt
        mov     ah, 0x0E
        mov     bx, 0x0007
        int     0x10
        jmp     .next
.halt:
        hlt
        jmp     .halt

message: db     "BOOT-OK", 13, 10, 0

        times   510 - ($ - $$) db 0
        dw      0xAA55
