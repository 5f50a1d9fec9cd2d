; At the start of each frame writes port 30 as many times as the byte at
; 8000h says (0 to 255), then waits for the next frame. A stays below 10h,
; so no speaker pulse is counted.
        org 0
frame:  in a, (0)
        and 20h
        jr z, frame             ; wait for the frame-start bit
        ld a, (8000h)
        or a
        jr z, rest
        ld b, a
        xor a
toggle: out (30), a
        djnz toggle
rest:   in a, (0)
        and 20h
        jr nz, rest             ; wait until the bit has dropped
        jr frame
