; A fixed mix of everyday unprefixed code for the speed benchmark: loops,
; 8- and 16-bit arithmetic, calls and returns, the stack, memory copies.
; Runs forever; the benchmark counts instructions.
        org 0
start:  ld sp, 0e7feh
again:  ld hl, table            ; fill a table with a running sum
        ld b, 64
        xor a
fill:   add a, b
        ld (hl), a
        inc hl
        djnz fill

        ld hl, table            ; copy it byte by byte
        ld de, copy
        ld bc, 64
cpy:    ld a, (hl)
        ld (de), a
        inc hl
        inc de
        dec bc
        ld a, b
        or c
        jr nz, cpy

        ld hl, copy
        ld b, 32
sum:    call addword
        djnz sum

        ld hl, 1234h            ; stack traffic and 16-bit arithmetic
        ld de, 0f0fh
        push hl
        push de
        add hl, de
        ex de, hl
        pop bc
        pop hl
        sbc a, c
        and 7fh
        cp 40h
        jr c, below
        sub 20h
below:    ld (result), a
        jp again

addword:
        ld e, (hl)
        inc hl
        ld d, (hl)
        inc hl
        push hl
        ld h, 0
        ld l, b
        add hl, de
        ld a, l
        xor h
        ld (result), a
        pop hl
        ret

result: db 0
table:  ds 64
copy:   ds 64
