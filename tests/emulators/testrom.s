; Kestrove's emulator test program: a 65816 LoROM cartridge with battery
; SRAM. At power-on it puts known values at the work-RAM addresses the
; editor changes (and at a few neighbours that must stay as they are),
; draws a 256-byte marker at $1000 so that a test can find the work RAM
; inside a state, and fills the start of SRAM with a pattern, all within
; the first frame. From then on it
; copies those work-RAM bytes into the start of SRAM, over and over, for
; ever: the emulator's .srm file shows what the emulated RAM holds.
;
; Nothing after the reset code writes the work RAM, so values a loaded
; state brings stay live.
;
; Assembled twice (ca65 -D SRAM_KIB=2 or 8); the header's SRAM size byte
; follows. The checksum is put in after linking (SnesChecksum).

.p816
.smart -

.ifndef SRAM_KIB
  .error "SRAM_KIB must be defined (2 or 8)"
.endif
.if SRAM_KIB = 2
  SRAM_SIZE_CODE = 1
.elseif SRAM_KIB = 8
  SRAM_SIZE_CODE = 3
.else
  .error "SRAM_KIB must be 2 or 8"
.endif
SRAM       = $700000            ; LoROM: SRAM at $70:0000

; The copied bytes, in SRAM order: work-RAM address, value at power-on.
; tests/emulators/EmulatorStateTest.cpp holds the same list.
.macro WATCHED op
  op $0DBE, $04   ; lives
  op $0DBF, $17   ; coins
  op $0019, $01   ; Mario type
  op $0DB8, $01   ; Mario type, copy
  op $1F2E, $05   ; levels passed
  op $0F31, $03   ; time, hundreds
  op $0F32, $02   ; time, tens
  op $0F33, $01   ; time, units
  op $0F48, $09   ; bonus games
  op $0DAE, $0F   ; brightness
  op $0DBC, $02   ; spare item
  op $0DC2, $02   ; spare item, copy
  op $0DBA, $04   ; Yoshi
  op $1F27, $00   ; green blocks
  op $1F28, $00   ; yellow blocks
  op $1F29, $00   ; blue blocks
  op $1F2A, $00   ; red blocks
  op $1B87, $00   ; save dialog
  ; neighbours nobody edits
  op $0018, $A1
  op $001A, $A2
  op $0DBD, $A3
  op $0DC0, $A4
  op $0F30, $A5
  op $0F34, $A6
  op $1B86, $A7
  op $1B88, $A8
  op $1F26, $A9
  op $1F2B, $AA
  op $1F2F, $AB
.endmacro

; Power-on value of one watched byte.
.macro SET_VALUE address, value
  .if value = 0
    stz address
  .else
    lda #value
    sta address
  .endif
.endmacro

; Copies one watched byte into the next SRAM byte.
copy_index .set 0
.macro COPY_VALUE address, value
    lda address
    sta f:SRAM + copy_index
  copy_index .set copy_index + 1
.endmacro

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

    ; The marker: byte i of $1000-$10FF is $5A + i * $1D (mod 256).
    ldx #$0000
    lda #$5A
@marker:
    sta $1000,x
    clc
    adc #$1D
    inx
    cpx #$0100
    bne @marker

    ; The first 256 bytes of SRAM: byte i is i xor $C3 (the copy loop
    ; overwrites the first of them).
    ldx #$0000
@sram:
    txa
    eor #$C3
    sta f:SRAM,x
    inx
    cpx #$0100
    bne @sram

    WATCHED SET_VALUE

Forever:
    WATCHED COPY_VALUE
    jmp Forever

EmptyHandler:
    rti

.segment "HEADER"               ; $FFC0
    .byte "KESTROVE TEST ROM    "   ; title, 21 bytes
    .byte $20                   ; map mode: LoROM, slow ROM
    .byte $02                   ; cartridge type: ROM + RAM + battery
    .byte $05                   ; ROM size: 32 KiB
    .byte SRAM_SIZE_CODE        ; SRAM size: 1 KiB << n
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
