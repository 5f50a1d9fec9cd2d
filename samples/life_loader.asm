; life.obj: the image loaded at address 0. Copies the Life body (assembled
; for LIFE_ORG, see life.asm) up to where it runs and starts it; an NMI is
; passed on to the body's handler. Loaded while another program runs, the
; image does not start by itself: the NMI button then starts it, because the
; handler finds no body installed yet.
        include "life_body.sym"

        org 0
        di
        ld sp,STACK_TOP
        ld hl,body
        ld de,LIFE_ORG
        ld bc,life_end-LIFE_ORG
        ldir
        jp life_main

        org 66h
        jp nmi_entry

nmi_entry:
        push af
        push hl
        push de
        ld hl,body              ; installed when the first bytes match
        ld de,LIFE_ORG
        ld a,(de)
        cp (hl)
        jr nz,not_installed
        inc hl
        inc de
        ld a,(de)
        cp (hl)
        jr nz,not_installed
        pop de
        pop hl
        pop af
        jp life_nmi
not_installed:
        jp 0                    ; sets its own stack

body:
        incbin "life_body.bin"
