; Master boot record code (the first 440 bytes of sector 0).
;
; The BIOS loads sector 0 to 0000:7C00 and jumps there with DL = the boot drive. The code
; moves itself to 0000:0600, looks for the one active entry of the partition table (boot
; flag 0x80; any flag other than 0x00 and 0x80, or two active entries, make the table
; invalid), loads the first sector of that partition to 0000:7C00 (by LBA through the
; extended disk services when the BIOS has them, else by the entry's CHS address), checks
; its 55 AA mark and starts it with DL = the drive and DS:SI = the partition's entry.
;
; Assemble: nasm -f bin -o BootCode.bin BootCode.asm

        bits    16
        org     0x0600

TABLE   equ     0x0600 + 446
LOADED  equ     0x7C00
RETRIES equ     5

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, LOADED
        mov     ds, ax
        mov     es, ax
        mov     si, LOADED
        mov     di, 0x0600
        mov     cx, 256
        cld
        rep     movsw
        jmp     0x0000:moved

moved:
        sti
        mov     [drive], dl

        ; the active entry
        mov     si, TABLE
        mov     cx, 4
        xor     bp, bp
.scan:
        mov     al, [si]
        cmp     al, 0x80
        jne     .notActive
        test    bp, bp
        jnz     invalidTable
        mov     bp, si
        jmp     .next
.notActive:
        test    al, al
        jnz     invalidTable
.next:
        add     si, 16
        loop    .scan
        test    bp, bp
        jz      missingSystem

        ; its first sector, a few tries
        mov     di, RETRIES
.try:
        call    readSector
        jnc     .loaded
        xor     ah, ah                  ; reset the drive
        mov     dl, [drive]
        int     0x13
        dec     di
        jnz     .try
        mov     si, msgLoading
        jmp     fail

.loaded:
        cmp     word [LOADED + 510], 0xAA55
        jne     missingSystem
        mov     si, bp
        mov     dl, [drive]
        jmp     0x0000:LOADED

; reads the first sector of the entry at BP to LOADED; CF set on failure
readSector:
        mov     ah, 0x41                ; extended disk services present?
        mov     bx, 0x55AA
        mov     dl, [drive]
        int     0x13
        jc      .chs
        cmp     bx, 0xAA55
        jne     .chs
        test    cl, 1
        jz      .chs
        mov     eax, [bp + 8]
        mov     [packet.lba], eax
        mov     si, packet
        mov     ah, 0x42
        mov     dl, [drive]
        int     0x13
        ret
.chs:
        mov     ax, 0x0201
        mov     bx, LOADED
        mov     dh, [bp + 1]
        mov     cx, [bp + 2]
        mov     dl, [drive]
        int     0x13
        ret

invalidTable:
        mov     si, msgTable
        jmp     fail
missingSystem:
        mov     si, msgMissing
fail:
        lodsb
        test    al, al
        jz      .halt
        mov     ah, 0x0E
        mov     bx, 0x0007
        int     0x10
        jmp     fail
.halt:
        hlt
        jmp     .halt

packet:                                 ; disk address packet of the extended read
        db      16, 0
        dw      1                       ; one sector
        dw      LOADED, 0               ; to 0000:7C00
.lba:   dd      0, 0

drive:  db      0x80

msgTable:   db  "INVALID PARTITION TABLE", 0
msgLoading: db  "ERROR LOADING OPERATING SYSTEM", 0
msgMissing: db  "MISSING OPERATING SYSTEM", 0

        times   440 - ($ - $$) db 0
