; Stepping and breakpoints: one instruction of each prefix class, calls to
; step over and out of, a DJNZ loop, an LDIR, and a routine that runs for
; many frames. The stack starts at 0, so the first push wraps to FFFEh.
        org 0
        jp start

        org 8
rst8:   inc a
        ret

        org 40h
start:  ld sp, 0
        nop                     ; unprefixed
        rlc b                   ; CB
        ld ix, data             ; DD
        ld iy, data             ; FD
        im 1                    ; ED
        rlc (ix + 1)            ; DDCB
        rlc (iy + 2)            ; FDCB
calls:  call sub1
        rst 8
        ld b, 3
loop:   djnz loop
        ld hl, data
        ld de, data + 16
        ld bc, 4
copy:   ldir
        scf
        call c, outer
        call nc, outer          ; not taken
        call slow
done:   jr done

sub1:   ld a, 5
        ret

outer:  push af
        call inner
        pop af
        ret

inner:  nop
        inc a
        ret nz
        ret

; About 22 frames: 65536 passes of 26 T-states.
slow:   ld bc, 0
slowlp: dec bc
        ld a, b
        or c
        jr nz, slowlp
        ret

data:   db 1, 2, 3, 4
