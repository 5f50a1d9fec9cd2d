; The debugger window's views: labels, every kind of operand, a call chain
; two deep with an RST, and a counter in memory to watch.
        org 0
        jp start

        org 8
rst8:   inc a
        ret

        org 20h
start:  ld sp, 0
        ld a, 3Ch
        ld ix, table
        ld (ix + 5), a
        ld (iy - 3), b
        ld hl, (counter)
        out (30), a
main_loop:
        call outer
        jr main_loop

outer:  ld b, 2
loop:   djnz loop
        call inner
        ret

inner:  rst 8
        ld (counter), a
        ret

counter: dw 0
table:  ds 8
