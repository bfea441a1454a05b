# PlayStation: one SPU voice playing a looped square wave for ever. The sample is copied into sound
# RAM through the SPU's data port; the voice's pitch comes from a word at a fixed offset, so that a
# song can patch it.
    .set  noreorder
    .text
    .globl _start
_start:
    lui   $t0, 0x1f80
    ori   $t0, $t0, 0x1c00      # the SPU's registers
    li    $t1, 0xc000
    sh    $t1, 0x1aa($t0)       # SPU on, unmuted
    li    $t1, 0x3fff
    sh    $t1, 0x180($t0)       # main volume, both sides
    sh    $t1, 0x182($t0)
    li    $t1, 0x200
    sh    $t1, 0x1a6($t0)       # transfer address: sound RAM 0x1000
    la    $t2, sample
    li    $t3, 8
copy:
    lhu   $t1, 0($t2)
    addiu $t2, $t2, 2
    sh    $t1, 0x1a8($t0)
    addiu $t3, $t3, -1
    bnez  $t3, copy
    nop
    li    $t1, 0x3fff
    sh    $t1, 0x0($t0)         # voice 0: volume, both sides
    sh    $t1, 0x2($t0)
    la    $t2, pitch
    lhu   $t1, 0($t2)
    sh    $t1, 0x4($t0)         # pitch
    li    $t1, 0x200
    sh    $t1, 0x6($t0)         # start and loop address: the sample
    sh    $t1, 0xe($t0)
    li    $t1, 0x00ff
    sh    $t1, 0x8($t0)         # envelope: immediate attack, full sustain
    sh    $zero, 0xa($t0)
    li    $t1, 1
    sh    $t1, 0x188($t0)       # key on voice 0
    sh    $zero, 0x18a($t0)
forever:
    b     forever
    nop

    .org  0x100
pitch:
    .hword 0x0400               # 11025 samples a second: 28 samples a period make 393.75 Hz
    .hword 0
sample:
    # One ADPCM block of 28 samples, half high and half low, ending in a jump to the loop address.
    .byte 0x02, 0x03
    .byte 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77
    .byte 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99
