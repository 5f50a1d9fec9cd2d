; life.obj: the image loaded at address 0. Copies the Life body (assembled
; for LIFE_ORG, see life.asm) up to where it runs and starts it; an NMI is
; passed on to the body's handler.
        include "life.sym"

        org 0
        di
        ld sp,STACK_TOP
        ld hl,body
        ld de,LIFE_ORG
        ld bc,life_end-LIFE_ORG
        ldir
        jp life_main

        org 66h
        jp life_nmi

body:
        incbin "life_body.bin"
