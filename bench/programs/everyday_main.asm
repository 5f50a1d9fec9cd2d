; A fixed mix of everyday unprefixed code for the speed benchmark: loops,
; 8- and 16-bit arithmetic, calls and returns, the stack, memory copies.
; Runs forever; the benchmark counts instructions.
        org 0
start:  ld sp, 0e7feh
again:
        include "unprefixed_loops.inc"
        jp again

result: db 0
table:  ds 64
copy:   ds 64
