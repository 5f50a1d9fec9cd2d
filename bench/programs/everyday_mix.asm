; The everyday mix with prefixed code in it, about a quarter of the
; instructions: the unprefixed loops of everyday_main.asm, plus a block copy,
; indexed access, bit tests and rotates, indexed bit operations and 16-bit
; subtraction. Runs forever.
        org 0
start:  ld sp, 0e7feh
        ld iy, vars
again:
        include "unprefixed_loops.inc"


        ld hl, table            ; block copy
        ld de, copy
        ld bc, 64
        ldir

        ld ix, copy             ; walk the copy through IX
        ld b, 32
        ld c, 0
walk:   ld a, (ix+0)
        add a, (ix+1)
        bit 0, a
        jr z, even
        inc (iy+0)
even:   rlc a
        srl a
        ld (ix+0), a
        set 3, (ix+1)
        bit 7, (ix+1)
        jr z, next
        res 7, (ix+1)
next:   inc ix
        inc ix
        inc c
        djnz walk

        ld hl, 1234h
        ld de, 0f0fh
        or a
        sbc hl, de
        ld (iy+2), l
        jp again

vars:   ds 4
result: db 0
table:  ds 64
copy:   ds 64
