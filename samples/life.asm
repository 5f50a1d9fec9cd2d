; Conway's Life on a 128 x 96 torus, each cell a 2 x 2 block of pixels, so
; the field fills the whole 256 x 192 screen. Runs flat out; each row of a
; new generation is drawn as soon as it is computed.
;
; This is the program body; it runs at LIFE_ORG, above the first 16K, so
; that a snapshot (which keeps memory from 4045h up) holds all of it.
; life_loader.asm wraps it into life.obj, the image loaded at address 0.
; Space held (or an NMI) starts a new random field; so does every 256th
; generation.
;
; Cells are packed two to a byte so that one byte add counts both: bit 0
; holds column j and bit 4 column j+64 of the same row. A nibble never
; holds more than 9, so sums of up to nine bytes never carry between the
; two halves. A grid row is one 256-byte page holding both grids, the old
; and the new one taking turns, at offsets 0 and 80h:
;   +0          left pad  (copy of column 63 / 127, nibbles swapped)
;   +1..+64     columns j = 0..63 (and j+64 in the high nibble)
;   +65         right pad (copy of column 0 / 64, nibbles swapped)
; 98 pages make the grids: a top pad row (copy of row 95), rows 0..95 and
; a bottom pad row (copy of row 0).

SCREEN          equ 0E800h
STACK_TOP       equ 0E800h
GRID            equ 41h             ; pages 41h..0A2h
RULE            equ 0A300h          ; the tables are built at start
EXPAND_LO       equ 0A400h
EXPAND_HI       equ 0A500h
LIFE_ORG        equ 0A600h
VARS            equ 0AF00h
ROWS            equ 96
COLUMN_BYTES    equ 64
OTHER_GRID      equ 80h
SPACE_KEY       equ 25

seed            equ VARS+0          ; word
generation      equ VARS+2          ; word: generations since the last new field
screen_row      equ VARS+4          ; word: screen address of the row being drawn
src             equ VARS+6          ; page offset of the old grid (0 or 80h)
dst             equ VARS+7          ; page offset of the new grid
row_page        equ VARS+8          ; page of the row being worked on
rows_left       equ VARS+9
reseed          equ VARS+10         ; set by the NMI

        org LIFE_ORG
life_main:
        ld sp,STACK_TOP
        call build_tables
        ld hl,0ACE1h
        ld (seed),hl

new_field:
        xor a
        ld (reseed),a
        ld (src),a
        ld a,OTHER_GRID
        ld (dst),a
        call random_field
        ld hl,0
        ld (generation),hl

next_generation:
        call wrap_edges
        call compute
        ld a,(src)                  ; the new grid becomes the old one
        xor OTHER_GRID
        ld (src),a
        xor OTHER_GRID
        ld (dst),a
        ld hl,(generation)
        inc hl
        ld (generation),hl
        ld a,(reseed)
        or a
        jr nz,new_field
        in a,(SPACE_KEY)
        rra
        jr c,new_field
        ld a,l
        or a
        jr z,new_field
        jr next_generation

life_nmi:
        push af
        ld a,1
        ld (reseed),a
        pop af
        retn

; ---------------------------------------------------------------------------
; RULE: index = (neighbours OR self) per nibble; a nibble of exactly 3 means
; the cell is alive next (3 neighbours, or 2 and itself alive).
; EXPAND_LO/HI: a 4-cell pattern in the low/high nibble as a screen byte,
; each cell two pixels wide.
build_tables:
        ld hl,RULE
build_rule:
        ld c,0
        ld a,l
        and 0Fh
        cp 3
        jr nz,build_rule_high
        ld c,1
build_rule_high:
        ld a,l
        and 0F0h
        cp 30h
        ld a,c
        jr nz,build_rule_store
        or 10h
build_rule_store:
        ld (hl),a
        inc l
        jr nz,build_rule

        ld hl,EXPAND_LO
build_expand:
        ld a,l
        call widen
        ld (hl),a
        inc h
        ld a,l
        rrca
        rrca
        rrca
        rrca
        call widen
        ld (hl),a
        dec h
        inc l
        jr nz,build_expand
        ret

; A: low nibble -> each bit doubled into a byte (bit 3 -> bits 7 and 6).
widen:
        push hl
        and 0Fh
        ld e,a
        ld d,0
        ld hl,widen_table
        add hl,de
        ld a,(hl)
        pop hl
        ret

widen_table:
        defb 00h, 03h, 0Ch, 0Fh, 30h, 33h, 3Ch, 3Fh
        defb 0C0h, 0C3h, 0CCh, 0CFh, 0F0h, 0F3h, 0FCh, 0FFh

; ---------------------------------------------------------------------------
; Fills the old grid with random cells (about half alive), row by row,
; drawing each row as it goes.
random_field:
        ld a,GRID+1
        ld (row_page),a
        ld hl,SCREEN
        ld (screen_row),hl
        ld a,ROWS
        ld (rows_left),a
random_row:
        ld a,(row_page)
        ld h,a
        ld a,(src)
        inc a
        ld l,a
        ld b,COLUMN_BYTES
random_byte:
        push hl
        call random
        ld a,l                      ; bit 7 of L -> column j+64
        and 80h
        rrca
        rrca
        rrca
        ld c,a
        ld a,h                      ; bit 7 of H -> column j
        rlca
        and 1
        or c
        pop hl
        ld (hl),a
        inc l
        djnz random_byte
        ld a,(src)
        call draw_next_row
        ld hl,rows_left
        dec (hl)
        jr nz,random_row
        ret

; 16-bit xorshift (shifts 7, 9, 8): HL = next value of seed.
random:
        ld hl,(seed)
        ld a,h
        rra
        ld a,l
        rra                         ; A = x >> 1 low byte with H bit 0 on top
        xor h
        ld h,a                      ; high byte of x ^= x << 7
        ld a,l
        rra                         ; carry = bit 0 of L (XOR cleared it)
        ld a,h
        rra
        xor l
        ld l,a                      ; low byte: the << 7 part and x ^= x >> 9
        xor h
        ld h,a                      ; x ^= x << 8
        ld (seed),hl
        ret

; Draws the grid at page offset A of row (row_page) at (screen_row), then
; moves both on one row.
draw_next_row:
        ld hl,(screen_row)
        ex de,hl
        inc a
        ld l,a
        ld a,(row_page)
        ld h,a
        call draw_row
        ld hl,(screen_row)
        ld de,64
        add hl,de
        ld (screen_row),hl
        ld hl,row_page
        inc (hl)
        ret

; ---------------------------------------------------------------------------
; Makes the pads of the old grid copies of the opposite edges.
wrap_edges:
        ld a,(src)
        ld c,a
        ld h,GRID+1
        ld b,ROWS
wrap_row:
        ld a,c                      ; column 63 (and 127) -> left pad
        add a,COLUMN_BYTES
        ld l,a
        ld a,(hl)
        rrca
        rrca
        rrca
        rrca
        ld l,c
        ld (hl),a
        inc l                       ; column 0 (and 64) -> right pad
        ld a,(hl)
        rrca
        rrca
        rrca
        rrca
        ld e,a
        ld a,c
        add a,COLUMN_BYTES+1
        ld l,a
        ld (hl),e
        inc h
        djnz wrap_row
        ld d,GRID+ROWS+1            ; row 0 -> bottom pad row
        ld h,GRID+1
        call copy_row
        ld d,GRID                   ; row 95 -> top pad row
        ld h,GRID+ROWS
        ; fall through

; Copies the old grid's row on page H to page D, pads included.
copy_row:
        ld a,(src)
        ld l,a
        ld e,a
        ld b,COLUMN_BYTES+2
copy_row_byte:
        ld a,(hl)
        ld (de),a
        inc l
        inc e
        djnz copy_row_byte
        ret

; ---------------------------------------------------------------------------
; One generation: every row of the new grid from three rows of the old one,
; right to left. The alternate set keeps the two column sums right of the
; cell, the cell itself and the rule table.
compute:
        ld a,GRID+1
        ld (row_page),a
        ld hl,SCREEN
        ld (screen_row),hl
        ld a,ROWS
        ld (rows_left),a
compute_row:
        ld a,(row_page)
        ld h,a
        ld a,(src)
        add a,COLUMN_BYTES+1
        ld l,a
        call column_sum             ; at the right pad
        exx
        ld b,a
        exx
        dec l
        call column_sum             ; at the last column
        exx
        ld c,a
        exx
        ld a,(hl)
        exx
        ld e,a
        ld h,RULE/256
        exx
        ld a,(dst)
        add a,COLUMN_BYTES
        ld e,a
        ld d,h
        ld b,COLUMN_BYTES
        ; HL: old cell, DE: new cell, B: cells left
        ; B': column sum right of the cell, C': at the cell, E': the cell
compute_cell:
        dec l
        dec h
        ld a,(hl)
        inc h
        inc h
        add a,(hl)
        dec h                       ; above + below, left of the cell
        ex af,af'
        ld a,(hl)                   ; middle, left of the cell
        exx
        ld l,e                      ; the cell
        ld e,a                      ; its left neighbour is the next cell
        ld d,a
        ex af,af'
        add a,d                     ; column sum left of the cell
        ld d,a
        add a,b
        add a,c                     ; the 3 x 3 block, the cell included
        ld b,c
        ld c,d
        sub l                       ; neighbours only
        or l                        ; a nibble of 3: alive next
        ld l,a
        ld a,(hl)
        exx
        ld (de),a
        dec e
        djnz compute_cell

        ld a,(dst)
        call draw_next_row
        ld hl,rows_left
        dec (hl)
        jr nz,compute_row
        ret

; A = above + middle + below at HL.
column_sum:
        ld a,(hl)
        dec h
        add a,(hl)
        inc h
        inc h
        add a,(hl)
        dec h
        ret

; ---------------------------------------------------------------------------
; Draws the grid row whose first column is at HL at screen address DE (a
; multiple of 64): columns 0..63 into bytes 0..15, columns 64..127 into bytes 16..31, each cell two
; pixels wide, and the same again on the pixel row below.
draw_row:
        push de
        exx
        pop hl
        ld a,l
        add a,32
        ld c,a
        ld b,h                      ; BC': left half, lower line
        ld a,l
        add a,16
        ld e,a
        ld d,h                      ; DE': right half, upper line
        ld a,l
        add a,48
        ld l,a                      ; HL': right half, lower line
        exx
        ld b,EXPAND_LO/256
draw_group:
        ld a,(hl)                   ; four bytes -> both 4-cell patterns
        inc l
        add a,a
        add a,(hl)
        inc l
        add a,a
        add a,(hl)
        inc l
        add a,a
        add a,(hl)
        inc l
        ld c,a
        ld a,(bc)
        ld (de),a
        inc e
        exx
        ld (bc),a
        inc c
        exx
        inc b
        ld a,(bc)
        dec b
        exx
        ld (de),a
        inc e
        ld (hl),a
        inc l
        exx
        ld a,e
        and 0Fh
        jr nz,draw_group
        ret

life_end:

        if life_end > VARS
        .error program runs into its variables
        endif
