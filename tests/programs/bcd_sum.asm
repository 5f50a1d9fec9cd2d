; Adds two 8-digit BCD numbers with ADC and DAA, sums the result bytes in a
; subroutine, and keeps the flags through PUSH AF / POP BC. The stack starts
; at 0, so every push wraps to FFFFh. Ends in JR $.
        org 0
start:  ld sp, 0
        ld hl, num1 + 3         ; least significant byte last
        ld de, num2 + 3
        ld b, 4
        or a                    ; no carry into the lowest digits
addbcd: ld a, (de)
        adc a, (hl)
        daa
        ld (hl), a
        dec hl
        dec de
        djnz addbcd

        ld hl, num1
        ld b, 4
        call sum
        ld (check), a
        push af
        pop bc
        ld a, c
        ld (flags), a
done:   jr done

sum:    xor a
sumlp:  add a, (hl)
        inc hl
        djnz sumlp
        ret

        org 100h
num1:   db 12h, 34h, 56h, 78h
num2:   db 29h, 38h, 47h, 56h
check:  db 0
flags:  db 0
