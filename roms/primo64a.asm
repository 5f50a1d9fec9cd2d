; Primo A64 firmware: start-up, 32 x 24 text screen, keyboard echo, NMI mark.
;
; Assembled with pasmo into primo64a.rom, copied into memory from address 0.
; Memory map and keys: see README.md beside this file.
;
; Screen: 6144 bytes from 0E800h, 32 bytes per pixel row, bit 7 leftmost,
; 1 = lit. A text row is 8 pixel rows = 256 bytes, so the cell at text row
; r, column c starts at 0E800h + 256*r + c and its lines are 32 bytes apart:
; a cursor is simply H = 0E8h + r, L = c.
;
; The processor takes no maskable interrupt, so the only timing source is
; the frame-start bit (bit 5 of any keyboard port read, set for the first
; 250 T-states of each frame). The main loop runs once per frame.

SCREEN          equ 0E800h
STACK_TOP       equ 0E800h      ; grows down, just below the screen
VARS            equ 0E000h

TITLE_ROW       equ 0E8h        ; page of text row 0 (inverse title bar)
INFO_ROW        equ 0E9h        ; row 1
RULE_LINE       equ 0EA60h      ; row 2, pixel line 3: a full-width rule
TERM_TOP        equ 0EBh        ; rows 3..23 scroll as a terminal
TERM_BOTTOM     equ 0FFh

NMI_CELL        equ 0E80Eh      ; row 0, column 14: "NMI nn"
FRAME_CELL      equ 0E81Bh      ; row 0, column 27: frame counter, 4 hex digits

REPEAT_DELAY    equ 30          ; frames a key is held before it repeats
REPEAT_RATE     equ 5           ; frames between repeats
BLINK_MASK      equ 15          ; cursor blinks every 16 frames

CLICK_PORT      equ 0           ; bit 4 pulses the speaker (port 30 would
                                ; also flip the window background)
FRAME_PORT      equ 0           ; any keyboard port carries the frame bit
FRAME_BIT       equ 20h
SHIFT_KEY       equ 3
CTRL_KEY        equ 7

; Control codes produced by the key table.
K_UP            equ 1
K_DOWN          equ 2
K_LEFT          equ 3
K_RIGHT         equ 4
K_BACKSPACE     equ 8
K_CLEAR         equ 12
K_ENTER         equ 13

; Variables (cleared at start-up).
frames          equ VARS+0      ; word: frames since start-up
cursor          equ VARS+2      ; word: cell address of the cursor
cursor_on       equ VARS+4      ; 1 while the cursor cell is shown inverted
last_key        equ VARS+5      ; key position seen last frame, 0FFh none
repeat_count    equ VARS+6      ; frames left until the next repeat
nmi_count       equ VARS+7      ; NMIs taken so far
VARS_SIZE       equ 8

; ---------------------------------------------------------------------------
        org 0000h
reset:
        di
        ld sp,STACK_TOP
        jp start

; ---------------------------------------------------------------------------
; NMI: count it and show "NMI nn" in the title bar, then carry on. Uses only
; register-based drawing, so it is safe wherever it lands.
        org 0066h
nmi:
        push af
        push bc
        push de
        push hl
        ld hl,nmi_count
        inc (hl)
        ld hl,NMI_CELL
        ld de,text_nmi
        ld c,0                  ; plain video stands out in the inverse bar
        call print_text
        ld a,(nmi_count)
        call print_hex_byte
        pop hl
        pop de
        pop bc
        pop af
        retn

; ---------------------------------------------------------------------------
; The character set sits at a fixed address so that programs can use it.
        org 0100h
font:
        include "font.asm"
font_end:

; ---------------------------------------------------------------------------
        org 0400h
start:
        ld hl,VARS
        ld b,VARS_SIZE
        xor a
clear_vars:
        ld (hl),a
        inc hl
        djnz clear_vars
        dec a
        ld (last_key),a

        ld hl,SCREEN
        xor a
        call fill_to_top

        ; title bar: a lit row with the name in inverse video
        ld h,TITLE_ROW
        ld l,0
        ld a,0FFh
        ld b,0
title_bar:
        ld (hl),a
        inc l
        djnz title_bar
        ld hl,TITLE_ROW*256+1
        ld de,text_title
        ld c,0FFh
        call print_text

        ld hl,INFO_ROW*256
        ld de,text_info
        ld c,0
        call print_text

        ld hl,RULE_LINE
        ld a,0FFh
        ld b,32
rule:
        ld (hl),a
        inc l
        djnz rule

        ld hl,TERM_TOP*256
        ld de,text_ready
        ld c,0
        call print_text
        ld hl,256*(TERM_TOP+1)
        ld (cursor),hl
        call prompt
        call cursor_show

; ---------------------------------------------------------------------------
; One pass per frame: counter, cursor blink, keyboard.
main_loop:
        call wait_frame
        ld hl,(frames)
        inc hl
        ld (frames),hl
        call show_frames
        ld a,(frames)
        and BLINK_MASK
        call z,cursor_toggle
        call scan_keys
        call handle_key
        jr main_loop

; Waits for the start of the next frame: first for the frame bit to drop
; (in case this frame's window is still open), then for it to rise. Each
; poll takes well under the 250 T-states the bit stays up.
wait_frame:
        in a,(FRAME_PORT)
        and FRAME_BIT
        jr nz,wait_frame
wait_frame_rise:
        in a,(FRAME_PORT)
        and FRAME_BIT
        jr z,wait_frame_rise
        ret

; Frame counter in the title bar.
show_frames:
        ld hl,FRAME_CELL
        ld c,0FFh
        ld a,(frames+1)
        call print_hex_byte
        ld a,(frames)
        jp print_hex_byte

; ---------------------------------------------------------------------------
; Keyboard scan: E = highest held key position other than Shift and Ctrl
; (0FFh when none), D = 1 while Shift is held. One IN per position.
scan_keys:
        ld de,00FFh
kp      defl 0
        rept 64
        in a,(kp)
        rra
        if kp = SHIFT_KEY
        jr nc,$+4
        ld d,1
        else
        if kp != CTRL_KEY
        jr nc,$+4
        ld e,kp
        endif
        endif
kp      defl kp+1
        endm
        ret

; Turns the scan into key strokes: a new key acts at once; a key held on
; acts again after REPEAT_DELAY frames and then every REPEAT_RATE frames.
handle_key:
        ld a,e
        ld hl,last_key
        cp (hl)
        ld (hl),a
        jr z,key_held
        cp 0FFh
        ret z
        ld a,REPEAT_DELAY
        ld (repeat_count),a
        jr key_act
key_held:
        cp 0FFh
        ret z
        ld hl,repeat_count
        dec (hl)
        ret nz
        ld (hl),REPEAT_RATE
key_act:
        ld hl,key_table
        ld a,d
        or a
        jr z,key_unshifted
        ld hl,key_table_shift
key_unshifted:
        ld d,0
        add hl,de
        ld a,(hl)
        or a
        ret z                   ; a position with nothing on it
        push af
        call click
        call cursor_hide
        pop af
        call term_key
        jp cursor_show

; A short click: four pulses on the speaker.
click:
        ld b,4
click_pulse:
        ld a,10h
        out (CLICK_PORT),a
        ld c,20
click_wait:
        dec c
        jr nz,click_wait
        xor a
        out (CLICK_PORT),a
        djnz click_pulse
        ret

; ---------------------------------------------------------------------------
; Terminal. The cursor is hidden while these run.

; A = character or control code from the key table.
term_key:
        ld hl,(cursor)
        cp 20h
        jr nc,term_char
        cp K_ENTER
        jr z,term_enter
        cp K_BACKSPACE
        jr z,term_backspace
        cp K_LEFT
        jr z,term_left
        cp K_RIGHT
        jr z,term_right
        cp K_UP
        jr z,term_up
        cp K_DOWN
        jr z,term_down
        cp K_CLEAR
        jr z,term_clear
        ret

term_char:
        ld c,0
        call draw_char
        inc l
        ld a,l
        cp 32
        jr c,term_store
        call next_line
term_store:
        ld (cursor),hl
        ret

term_enter:
        call next_line
        ld (cursor),hl
        jp prompt

term_backspace:
        ld a,l
        or a
        ret z
        dec l
        ld (cursor),hl
        ld a,' '
        ld c,0
        jp draw_char

term_left:
        ld a,l
        or a
        jr z,term_left_wrap
        dec l
        jr term_store
term_left_wrap:
        ld a,h
        cp TERM_TOP
        ret z
        dec h
        ld l,31
        jr term_store

term_right:
        inc l
        ld a,l
        cp 32
        jr c,term_store
        call next_line
        jr term_store

term_up:
        ld a,h
        cp TERM_TOP
        ret z
        dec h
        jr term_store

term_down:
        ld a,l
        push af
        call next_line
        pop af
        ld l,a
        jr term_store

term_clear:
        ld hl,TERM_TOP*256
        xor a
        call fill_to_top
        ld hl,TERM_TOP*256
        ld (cursor),hl
        jp prompt

; HL = cursor; moves it to the start of the next line, scrolling the
; terminal up one row when it is on the bottom row.
next_line:
        ld l,0
        inc h                   ; the bottom row is page 0FFh: wraps to 0
        ret nz
        call scroll
        ld hl,TERM_BOTTOM*256
        ret

; Moves terminal rows 4..23 up one row and clears the bottom row.
scroll:
        ld hl,256*(TERM_TOP+1)
        ld de,TERM_TOP*256
        ld bc,256*(TERM_BOTTOM-TERM_TOP)
        ldir
        ld hl,TERM_BOTTOM*256
        xor a
        jp fill_to_top

; Prints the prompt at the cursor and leaves the cursor after it.
prompt:
        ld hl,(cursor)
        ld de,text_prompt
        ld c,0
        call print_text
        ld (cursor),hl
        ret

; ---------------------------------------------------------------------------
; Cursor: the cell at the cursor shown inverted.

cursor_show:
        ld a,(cursor_on)
        or a
        ret nz
        jr cursor_toggle

cursor_hide:
        ld a,(cursor_on)
        or a
        ret z

cursor_toggle:
        ld a,(cursor_on)
        xor 1
        ld (cursor_on),a
        ld hl,(cursor)
        ld b,8
cursor_line:
        ld a,(hl)
        cpl
        ld (hl),a
        ld a,l
        add a,32
        ld l,a
        djnz cursor_line
        ret

; ---------------------------------------------------------------------------
; Drawing. These use registers only (no variables), so the NMI handler can
; call them even when it interrupts them.

; A = character, HL = cell address, C = 0 for plain or 0FFh for inverse
; video. Codes outside 20h..7Fh show as '?'. Keeps BC, DE, HL.
draw_char:
        push hl
        push de
        push bc
        push hl
        sub 20h
        jr c,draw_char_unknown
        cp 60h
        jr c,draw_char_known
draw_char_unknown:
        ld a,'?'-20h
draw_char_known:
        ld l,a
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        ld de,font
        add hl,de
        ex de,hl                ; DE = glyph
        pop hl                  ; HL = cell
        ld b,8
draw_char_line:
        ld a,(de)
        xor c
        ld (hl),a
        inc de
        ld a,l                  ; the next line of a cell stays in its page
        add a,32
        ld l,a
        djnz draw_char_line
        pop bc
        pop de
        pop hl
        ret

; DE = zero-terminated text, HL = first cell, C = video mask. Leaves HL on
; the cell after the text (the text must fit on the row).
print_text:
        ld a,(de)
        or a
        ret z
        call draw_char
        inc l
        inc de
        jr print_text

; A = byte printed as two hex digits at HL, C = video mask; HL moves on.
print_hex_byte:
        push af
        rrca
        rrca
        rrca
        rrca
        call print_hex_digit
        pop af
print_hex_digit:
        and 0Fh
        add a,'0'
        cp '9'+1
        jr c,print_hex_digit_ok
        add a,'A'-'9'-1
print_hex_digit_ok:
        call draw_char
        inc l
        ret

; Fills from HL (a multiple of 8) to the top of memory with A.
fill_to_top:
        rept 7
        ld (hl),a
        inc l
        endm
        ld (hl),a
        inc hl
        inc h                   ; Z only when H was 0: the fill ran past 0FFFFh
        dec h
        jr nz,fill_to_top
        ret

; ---------------------------------------------------------------------------
; Key position -> character, one row of eight positions per line, following
; the host key table (which host key presses which position): each key types
; what its US key cap says. Letters are capitals; Shift gives small letters
; and the upper symbol of the cap. 0 = nothing.
key_table:
        defb 'Y', K_UP, 'S', 0,  'E', 0,  'W', 0              ; 0..7
        defb 'D', '3', 'X', '2', 'Q', '1', 'A', K_DOWN        ; 8..15
        defb 'C', '-', 'F', '=', 'R', '[', 'T', '7'           ; 16..23
        defb 'H', ' ', 'B', '6', 'G', '5', 'V', '4'           ; 24..31
        defb 'N', '8', 'Z', '/', 'U', '0', 'J', K_LEFT        ; 32..39
        defb 'L', '<', 'K', '.', 'M', '9', 'I', ','           ; 40..47
        defb 0,  '*', 'P', K_RIGHT, 'O', '.', ']', K_ENTER    ; 48..55
        defb 5Ch, K_BACKSPACE, ';', 0, 27h, 0, 60h, K_CLEAR   ; 56..63: \ ' `
key_table_shift:
        defb 'y', K_UP, 's', 0,  'e', 0,  'w', 0
        defb 'd', '#', 'x', '@', 'q', '!', 'a', K_DOWN
        defb 'c', '_', 'f', '+', 'r', '{', 't', '&'
        defb 'h', ' ', 'b', '^', 'g', '%', 'v', '$'
        defb 'n', '*', 'z', '?', 'u', ')', 'j', K_LEFT
        defb 'l', '>', 'k', ':', 'm', '(', 'i', '<'
        defb 0,  '+', 'p', K_RIGHT, 'o', '>', '}', K_ENTER
        defb '|', K_BACKSPACE, ':', 0, 22h, 0, '~', K_CLEAR

text_title:     defb "PRIMO A64", 0
text_info:      defb "64K RAM  FIRMWARE 1.0", 0
text_ready:     defb "READY", 0
text_prompt:    defb "> ", 0
text_nmi:       defb "NMI ", 0

        if $ > STACK_TOP - 100h
        .error firmware runs into the variables
        endif
