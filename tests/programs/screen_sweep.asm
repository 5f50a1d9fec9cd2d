; Keeps changing both screen pages: adds 1 to every byte from C800h to FFFFh
; in turn, about 2,000 bytes a frame, and at the start of each sweep flips
; bit 3 of port 63's latch (through OUTI, the only way a program sets it),
; which moves the Picbits screen between E800h and C800h.
        org 0
start:  ld sp, 8000h
sweep:  ld a, (page)
        xor 8
        ld (page), a
        ld hl, page
        ld c, 63
        outi                    ; PortIn[63] = (page)
        ld hl, 0C800h
next:   inc (hl)
        inc hl
        ld a, h
        or a
        jr nz, next             ; until HL wraps past FFFFh
        jr sweep
page:   db 0
