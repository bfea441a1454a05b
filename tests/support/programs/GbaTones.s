@ Game Boy Advance: square wave 1 at 440 Hz and square wave 2 at 1000 Hz, on both sides, for ever.
@ The sound settings come from a table at a fixed offset, read through its absolute address (BASE
@ is the address the program runs at), so that a song can patch them and the program stays silent
@ when it is loaded anywhere else.
    .arm
    .text
    .global _start
_start:
    b     main
    .space 0xc0 - 4             @ the cartridge header; nothing checks it without the BIOS
main:
    mov   r0, #0x04000000
    mov   r1, #0x80
    strh  r1, [r0, #0x84]       @ master sound on
    mov   r1, #2
    strh  r1, [r0, #0x82]       @ the square waves at full volume
    mov   r1, #0
    strh  r1, [r0, #0x60]       @ no sweep
    ldr   r1, =0xf080           @ half duty, volume 15, no envelope
    strh  r1, [r0, #0x62]
    strh  r1, [r0, #0x68]
    mov   r2, #BASE             @ built from immediates: a literal work-RAM address would let mGBA
    add   r2, r2, #0x180        @ guess that this is a multiboot program, and the test is that it knows
    ldrh  r1, [r2, #0]
    strh  r1, [r0, #0x80]       @ which channels play on which side
    ldrh  r1, [r2, #2]
    strh  r1, [r0, #0x64]       @ square 1: rate and restart
    ldrh  r1, [r2, #4]
    strh  r1, [r0, #0x6c]       @ square 2: rate and restart
forever:
    b     forever
    .pool

    .org  0x180
table:
    .hword 0x3377               @ squares 1 and 2 on both sides, full volume
    .hword 0x8000 + 1750        @ 131072 / (2048 - 1750) = 440 Hz
    .hword 0x8000 + 1917        @ 131072 / (2048 - 1917) = 1000.5 Hz
