; Every instruction that reaches a port, in turn, then a loop that counts
; in D; the port of each is named in its comment.
        org 0
        ld sp, 0
        ld hl, table
        ld d, 0
again:  in a, (3Fh)             ; port 63
        out (1Eh), a            ; port 30
        ld c, 10
        in b, (c)               ; port 10 (C alone, not BC)
        out (c), a              ; port 10
        ld c, 63
        outi                    ; port 63
        inc d
        jr again

table:  db 0
