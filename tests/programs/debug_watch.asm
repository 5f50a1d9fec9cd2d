; Watchpoints: the data accesses of LDIR, PUSH, EX (SP),HL and an (IX+d)
; store, each on bytes of its own, then a loop that touches no data at all.
        org 0
        ld sp, stack
        ld hl, src
        ld de, dst
        ld bc, 3
copy:   ldir                    ; reads src..src+2, writes dst..dst+2
        ld hl, 1234h
save:   push hl                 ; writes 12h at pushed+1, then 34h at pushed
        ld sp, pair
        ld hl, 5678h
exch:   ex (sp), hl             ; reads 9Ah at pair, BCh at pair1; writes 78h, 56h
        ld ix, field + 5
        ld a, 0A5h
poke:   ld (ix - 2), a          ; writes A5h at field3
idle:   nop
        jr idle

src:    db 11h
src1:   db 22h
src2:   db 33h
dst:    db 0, 0
dst2:   db 0
pair:   db 9Ah
pair1:  db 0BCh
field:  db 0, 0, 0
field3: db 0, 0, 0
untouched: db 0, 0, 0, 0
pushed: db 0, 0
stack:
