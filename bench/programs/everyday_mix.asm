; The everyday mix with prefixed code in it (about a quarter of the
; instructions): bit tests and rotates, block copies, 16-bit subtraction,
; indexed access and indexed bit operations. Runs forever.
        org 0
start:  ld sp, 0e7feh
        ld iy, vars
again:  ld hl, table            ; fill a table with a running sum
        ld b, 64
        xor a
fill:   add a, b
        ld (hl), a
        inc hl
        djnz fill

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

        ld hl, 1234h            ; stack traffic and 16-bit arithmetic
        ld de, 0f0fh
        push hl
        push de
        add hl, de
        or a
        sbc hl, de
        ex de, hl
        pop bc
        pop hl
        call mix
        ld a, (iy+0)
        and 7fh
        cp 40h
        jr c, below
        sub 20h
below:    ld (iy+1), a
        jp again

mix:    ld a, h
        xor l
        sla a
        rr b
        ld (iy+2), a
        ret

vars:   ds 4
table:  ds 64
copy:   ds 64
