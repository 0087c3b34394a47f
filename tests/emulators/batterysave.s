; Kestrove's battery-save test program: a 65816 LoROM cartridge with 2 KiB
; of battery SRAM laid out as Super Mario World's (SMWDisX, rammap.asm,
; SaveData): three save files of 143 bytes at $000, $08F and $11E, their
; backups 3 * 143 bytes further on.
;
; First power-on (no marker in SRAM): it writes save file A and save file
; B as the game's SaveTheGame does: the progress image at $1F49-$1FD5 into
; the main copy with a checksum word of $5A5A minus the sum of the 141
; bytes, then the same into the backup copy. File C it leaves as the
; emulator first filled the battery RAM. Then it writes the marker and stops.
;
; Every later power-on: it checks each file as the game's VerifySaveFile
; does (the 141 bytes plus the stored word add up to $5A5A: the main copy,
; else the backup), and writes what it found into a report at $700 (16
; bytes a file): main copy valid, backup valid, exits (byte $8C) and the
; four switch palaces ($85-$88) of the copy it loaded, which copy that was
; (1 main, 2 backup, 0 none), then the same five values of the backup when
; it adds up; then $A5 at REPORT_DONE, and stops.
;
; tests/emulators/BatterySaveEmulatorTest.cpp reads the same layout.

.p816
.smart -

SRAM          = $700000         ; LoROM: SRAM at $70:0000
FILE_SIZE     = 143             ; one copy: 141 bytes and the checksum word
DATA_SIZE     = 141
BACKUPS       = 3 * FILE_SIZE   ; where the backup copies start
IMAGE         = $1F49           ; the game's progress image in work RAM
IMAGE_PALACES = IMAGE + $85
IMAGE_EXITS   = IMAGE + $8C
MARKER        = $06F0           ; "KB" once the files are written
REPORT        = $0700
REPORT_DONE   = $07F0
SUM           = $00             ; direct page: 16-bit checksum
MAIN          = $02             ; direct page: main copy's offset
AT            = $04             ; direct page: report's offset
LOADED        = $10             ; direct page: exits and palaces read

.segment "CODE"

Reset:
    sei
    clc
    xce                         ; native mode
    rep #$38                    ; 16-bit A and X/Y, binary arithmetic
    .a16
    .i16
    ldx #$1FFF
    txs
    lda #$0000
    tcd                         ; direct page $0000
    sep #$20
    .a8
    phk
    plb                         ; data bank 0: $0000-$1FFF is work RAM
    stz $4200                   ; no NMI, no IRQ, no automatic joypad read
    lda #$80
    sta $2100                   ; forced blank

    lda f:SRAM + MARKER
    cmp #'K'
    bne FirstPowerOn
    lda f:SRAM + MARKER + 1
    cmp #'B'
    bne FirstPowerOn
    jmp Report

FirstPowerOn:
    lda #$11                    ; file A: its pattern, 11 exits
    jsr MakeProgress
    lda #$0B
    sta IMAGE_EXITS
    ldx #0 * FILE_SIZE
    jsr SaveFile
    lda #$37                    ; file B: another pattern, 5 exits
    jsr MakeProgress
    lda #$05
    sta IMAGE_EXITS
    ldx #1 * FILE_SIZE
    jsr SaveFile
    lda #'K'
    sta f:SRAM + MARKER
    lda #'B'
    sta f:SRAM + MARKER + 1
Halt:
    bra Halt

; The progress image: A, A+3, A+6 ... over its 141 bytes, no palace.
MakeProgress:
    ldx #$0000
@fill:
    sta IMAGE,x
    clc
    adc #3
    inx
    cpx #DATA_SIZE
    bcc @fill
    stz IMAGE_PALACES
    stz IMAGE_PALACES + 1
    stz IMAGE_PALACES + 2
    stz IMAGE_PALACES + 3
    rts

; The image into the main copy at X and then into its backup, each with
; its checksum word (the order and the sum of SaveTheGame).
SaveFile:
@copy:
    ldy #$0000
    sty SUM
@byte:
    lda IMAGE,y
    sta f:SRAM,x
    clc
    adc SUM
    sta SUM
    bcc @noCarry
    inc SUM + 1
@noCarry:
    inx
    iny
    cpy #DATA_SIZE
    bcc @byte
    rep #$20
    .a16
    lda #$5A5A
    sec
    sbc SUM
    sta f:SRAM,x
    cpx #BACKUPS
    bcs @done
    txa
    clc
    adc #2 * FILE_SIZE + 2
    tax
    sep #$20
    .a8
    bra @copy
@done:
    sep #$20
    .a8
    rts

; Z set when the copy at X adds up as VerifySaveFile wants: the stored word
; plus the 141 bytes is $5A5A. X is kept.
CheckCopy:
    phx
    rep #$20
    .a16
    lda f:SRAM + DATA_SIZE,x
    sta SUM
    sep #$20
    .a8
    ldy #DATA_SIZE
@add:
    lda f:SRAM,x
    clc
    adc SUM
    sta SUM
    bcc @noCarry
    inc SUM + 1
@noCarry:
    inx
    dey
    bne @add
    plx
    rep #$20
    .a16
    lda SUM
    cmp #$5A5A
    sep #$20                    ; keeps Z
    .a8
    rts

Report:
    ldx #$0000
@clear:
    lda #$00
    sta f:SRAM + REPORT,x
    inx
    cpx #$0100
    bcc @clear
    ldx #0 * FILE_SIZE
    ldy #REPORT + $00
    jsr ReportFile
    ldx #1 * FILE_SIZE
    ldy #REPORT + $10
    jsr ReportFile
    ldx #2 * FILE_SIZE
    ldy #REPORT + $20
    jsr ReportFile
    lda #$A5
    sta f:SRAM + REPORT_DONE
    jmp Halt

; One file's report: X the main copy's offset, Y the report's.
ReportFile:
    stx MAIN
    sty AT
    jsr CheckCopy               ; the main copy
    bne @mainBroken
    ldx AT
    lda #$01
    sta f:SRAM,x                ; main valid
    sta f:SRAM + 7,x            ; loaded from the main copy
    ldx MAIN
    jsr ReadCopy
    ldx AT
    jsr StoreRead               ; at +2
@mainBroken:
    rep #$20
    .a16
    lda MAIN
    clc
    adc #BACKUPS
    tax
    sep #$20
    .a8
    jsr CheckCopy               ; the backup
    bne @done
    jsr ReadCopy
    ldx AT
    lda #$01
    sta f:SRAM + 1,x            ; backup valid
    inx
    inx
    inx
    inx
    inx
    inx
    jsr StoreRead               ; at +8: the backup's own values
    ldx AT
    lda f:SRAM + 7,x
    bne @done
    lda #$02
    sta f:SRAM + 7,x            ; loaded from the backup
    jsr StoreRead               ; at +2
@done:
    rts

; The exits and the four palaces of the copy at X into LOADED.
ReadCopy:
    lda f:SRAM + $8C,x
    sta LOADED
    lda f:SRAM + $85,x
    sta LOADED + 1
    lda f:SRAM + $86,x
    sta LOADED + 2
    lda f:SRAM + $87,x
    sta LOADED + 3
    lda f:SRAM + $88,x
    sta LOADED + 4
    rts

; LOADED into the report at X + 2.
StoreRead:
    lda LOADED
    sta f:SRAM + 2,x
    lda LOADED + 1
    sta f:SRAM + 3,x
    lda LOADED + 2
    sta f:SRAM + 4,x
    lda LOADED + 3
    sta f:SRAM + 5,x
    lda LOADED + 4
    sta f:SRAM + 6,x
    rts

EmptyHandler:
    rti

.segment "HEADER"               ; $FFC0
    .byte "KESTROVE BATTERY TEST"   ; title, 21 bytes
    .byte $20                   ; map mode: LoROM, slow ROM
    .byte $02                   ; cartridge type: ROM + RAM + battery
    .byte $05                   ; ROM size: 32 KiB
    .byte $01                   ; SRAM size: 2 KiB, as the game's
    .byte $01                   ; region: North America
    .byte $00                   ; licensee
    .byte $00                   ; version
    .word $FFFF                 ; checksum complement (SnesChecksum)
    .word $0000                 ; checksum (SnesChecksum)

.segment "VECTORS"              ; $FFE0
    ; native mode
    .word 0, 0
    .word EmptyHandler          ; COP
    .word EmptyHandler          ; BRK
    .word EmptyHandler          ; ABORT
    .word EmptyHandler          ; NMI
    .word 0
    .word EmptyHandler          ; IRQ
    ; emulation mode
    .word 0, 0
    .word EmptyHandler          ; COP
    .word 0
    .word EmptyHandler          ; ABORT
    .word EmptyHandler          ; NMI
    .word Reset                 ; RESET
    .word EmptyHandler          ; IRQ/BRK
