; Kestrove's emulator test program: a 65816 LoROM cartridge with battery
; SRAM. At power-on it puts known values at the work-RAM addresses the
; editor changes (and at a few neighbours that must stay as they are),
; draws a 256-byte marker at $1000 so that a test can find the work RAM
; inside a state, and fills the start of SRAM with a pattern, all within
; the first frame. From then on it
; copies those work-RAM bytes into the start of SRAM, over and over: the
; emulator's .srm file shows what the emulated RAM holds.
;
; Nothing in that loop writes the work RAM, so values a loaded state brings
; stay live. Once the lives byte no longer holds its power-on value (a state
; Kestrove edited was loaded), the loop copies them once more, whole, stops
; and the program makes, one a
; frame, the moves of Super Mario World that copy values over each other
; (SMWDisX; see MOVES below), copying the bytes those moves touch into an
; SRAM region of its own after each, then stops for good. The moves are
; the game's as far as the copies go: the level's start (its timer, Yoshi
; under Mario), a frame of the ridden Yoshi, the map's load (its clear,
; then the store-back), the map's save menu, the save tile's save, a game
; over; each cites the routine it stands for.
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

; The bytes the game's moves copy over each other, copied into an SRAM
; region after each move. Power-on values: Luigi's copies differ from
; Mario's, and nobody edits them in Mario's turn.
; tests/emulators/EmulatorStateTest.cpp holds the same list.
.macro MOVED op
  op $0DBE, $04   ; lives
  op $0DB4, $04   ; lives, Mario's copy
  op $0DB5, $05   ; lives, Luigi's copy
  op $0DBF, $17   ; coins
  op $0DB6, $17   ; coins, Mario's copy
  op $0DB7, $18   ; coins, Luigi's copy
  op $0019, $01   ; Mario type
  op $0DB8, $01   ; Mario type, Mario's copy
  op $0DB9, $02   ; Mario type, Luigi's copy
  op $0DC2, $02   ; spare item
  op $0DBC, $02   ; spare item, Mario's copy
  op $0DBD, $A3   ; spare item, Luigi's copy
  op $0DC1, $00   ; Yoshi comes along
  op $13C7, $00   ; Yoshi's palette
  op $187A, $00   ; riding Yoshi
  op $0DBA, $04   ; Yoshi, Mario's copy
  op $0DBB, $06   ; Yoshi, Luigi's copy
  op $0F48, $09   ; bonus stars, Mario
  op $0F49, $0C   ; bonus stars, Luigi
  op $1F2E, $05   ; levels passed
  op $1FD5, $05   ; levels passed, progress image
  op $1F2A, $00   ; red blocks
  op $1FD1, $00   ; red blocks, progress image
  op $0DAE, $0F   ; brightness
  op $0F31, $03   ; time, hundreds
  op $0F32, $02   ; time, tens
  op $0F33, $01   ; time, units
  op $15FD, $00   ; the attribute byte of Yoshi's sprite slot
  op $1B87, $00   ; the map's prompt (7: its save menu)
.endmacro
MOVED_REGION = $0100            ; SRAM: region k at MOVED_REGION + k * $20
SAVE_FILE = $0200               ; SRAM: the game's save, as SaveTheGame writes it
SAVE_MENU_FILE = $0500          ; SRAM: the save the map's save menu writes
SAVE_FILE_SIZE = 143
GAME_MODE = $0100               ; $0D/$0E the map, $14 a level
PLAYER_TURN = $0DB3             ; 0 Mario, 1 Luigi
SUBLEVEL_COUNT = $141A          ; rooms entered since the level started
LEVEL_TIME = 4                  ; the level's time from TimerTable: 400
SPRITE_SLOTS = 12
YOSHI_SLOT = 7                  ; where the level's start puts Yoshi
PROGRESS = $1EA2                ; the live progress, 141 bytes
IMAGE = $1F49                   ; its image, which the game's save writes
PROGRESS_SIZE = 141

; The image's bytes that hold one player's place on the map, given to the
; other player (0 Mario, 1 Luigi): the submap, the walking animation, the
; position and its pointers.
.macro PLACE_TO_OTHER from, to
    lda IMAGE + $6F + from
    sta IMAGE + $6F + to
  .repeat 2, k
    lda IMAGE + $71 + 2 * from + k
    sta IMAGE + $71 + 2 * to + k
  .endrepeat
  .repeat 4, k
    lda IMAGE + $75 + 4 * from + k
    sta IMAGE + $75 + 4 * to + k
    lda IMAGE + $7D + 4 * from + k
    sta IMAGE + $7D + 4 * to + k
  .endrepeat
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

; Copies one moved byte into the region at SRAM + X (16-bit X).
moved_index .set 0
.macro COPY_MOVED address, value
    lda address
    sta f:SRAM + moved_index,x
  moved_index .set moved_index + 1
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

    ; The live progress and an older image of it: byte i $21 + 3i and
    ; $90 + 5i (the values set below then stand over them); no sprite, no
    ; room entered, the save menu's file empty.
    ldx #$0000
    lda #$21
@progress:
    sta PROGRESS,x
    clc
    adc #3
    inx
    cpx #PROGRESS_SIZE
    bne @progress
    ldx #$0000
    lda #$90
@image:
    sta IMAGE,x
    clc
    adc #5
    inx
    cpx #PROGRESS_SIZE
    bne @image
    ldx #SPRITE_SLOTS - 1
@sprites:
    stz $9E,x
    stz $C2,x
    stz $14C8,x
    stz $15F6,x
    dex
    bpl @sprites
    stz SUBLEVEL_COUNT
    ldx #4 * SAVE_FILE_SIZE - 1
@emptySave:
    lda #$00
    sta f:SRAM + SAVE_MENU_FILE,x
    dex
    bpl @emptySave

    WATCHED SET_VALUE
    MOVED SET_VALUE
    lda #$14
    sta GAME_MODE               ; a level
    stz PLAYER_TURN             ; Mario's turn

Forever:
    WATCHED COPY_VALUE
    lda $0DBE
    cmp #$04
    bne Loaded                  ; an edited state was loaded
    jmp Forever

; The state may have been made part-way through the pass above, so the
; bytes before that point went into SRAM before the load: one whole pass
; more, so that every copied byte is the loaded one.
Loaded:
  copy_index .set 0
    WATCHED COPY_VALUE

; MOVES: the order the game makes them in from where the state was made.
; On the map ($0D, $0E, and $0C after its store-back): the prompt, into a
; level and a frame of it, back to the map, the save tile's save, a game
; over. In a level (any other mode): a frame of it, back to the map and its
; prompt, into a level and a frame of it, then the same.
Moves:
    sep #$10
    .i8
    lda GAME_MODE
    cmp #$0C
    beq @fromMap
    cmp #$0D
    beq @fromMap
    cmp #$0E
    beq @fromMap
    jsr RidingFrame
    jsr ReturnToMap
    jsr SaveMenu
    jsr Mirror0
    jsr EnterLevel
    jsr RidingFrame
    jsr Mirror1
    bra @progress
@fromMap:
    jsr SaveMenu
    jsr EnterLevel
    jsr RidingFrame
    jsr Mirror0
    jsr ReturnToMap
    jsr Mirror1
@progress:
    jsr SaveGame
    jsr Mirror2
    jsr GameOver
    jsr Mirror3
Halt:
    bra Halt

; Picking a level on the map (bank_04 OWPU_EnterLevel): the live values
; from the copies of the player whose turn it is.
EnterLevel:
    ldx PLAYER_TURN
    lda $0DB6,x
    sta $0DBF
    lda $0DB4,x
    sta $0DBE
    lda $0DB8,x
    sta $19
    lda $0DBA,x
    sta $0DC1
    sta $13C7
    sta $187A
    lda $0DBC,x
    sta $0DC2
    ; fall through: the level loads

; The level's load (bank_00 GM11LoadLevel): its header sets the time from
; TimerTable when the level starts from the map, no room entered yet
; (bank_05 CODE_0584E3, $141A = 0); then Yoshi is put under Mario when he
; comes along (bank_02 CODE_02A751, bank_00 CODE_00FC7A): a Yoshi sprite
; that runs, ridden, his attribute byte from $13C7, $187A counted up.
LevelStart:
    lda SUBLEVEL_COUNT
    bne @keepTime
    lda #LEVEL_TIME
    sta $0F31
    stz $0F32
    stz $0F33
@keepTime:
    lda $0DC1
    beq @noYoshi
    ldx #YOSHI_SLOT
    lda #$08
    sta $14C8,x
    lda #$35
    sta $9E,x
    lda $13C7
    sta $15F6,x
    lda #$01
    sta $C2,x
    inc $187A
@noYoshi:
    rts

; A frame of the ridden Yoshi (bank_01 CODE_01EB48): for a Yoshi sprite
; that runs ($14C8,x = $08, $9E,x = $35) and is ridden ($C2,x = 1), Mario
; on him ($187A), Yoshi along ($0DC1 = 1) and his palette $13C7 from the
; sprite's attribute byte $15F6,x.
RidingFrame:
    ldx #SPRITE_SLOTS - 1
@slot:
    lda $14C8,x
    cmp #$08
    bne @next
    lda $9E,x
    cmp #$35
    bne @next
    lda $C2,x
    cmp #$01
    bne @next
    sta $187A
    sta $0DC1
    lda $15F6,x
    sta $13C7
@next:
    dex
    bpl @slot
    rts

; Every load of the map (bank_00 GM0CLoadOverworld): first $1A-$D7 and
; $13D3-$1BA1 cleared (Clear_1A_13D3: the sprites, riding $187A, the rooms
; count $141A and the prompt $1B87 among them), then the live values back
; into the player's copies; Yoshi's palette when he comes along, else 0.
ReturnToMap:
    rep #$10
    .i16
    ldx #$00BD
@clearDirect:
    stz $1A,x
    dex
    bpl @clearDirect
    ldx #$07CE
@clear:
    stz $13D3,x
    dex
    bpl @clear
    sep #$10
    .i8
    ldx PLAYER_TURN
    lda $0DBE
    sta $0DB4,x
    lda $19
    sta $0DB8,x
    lda $0DBF
    sta $0DB6,x
    lda $0DC1
    beq @noYoshi
    lda $13C7
@noYoshi:
    sta $0DBA,x
    lda $0DC2
    sta $0DBC,x
    rts

; A game over (bank_00 CopyFromSaveBuffer): the progress image
; $1F49-$1FD5 over the live progress $1EA2-$1F2E.
GameOver:
    rep #$10
    .i16
    ldx #$008C
@copy:
    lda $1F49,x
    sta $1EA2,x
    dex
    bpl @copy
    sep #$10
    .i8
    rts

; The map's prompt at its save menu ($1B87 = 7; bank_04 CODE_04F3E5 leads
; to ProcSaveMenu): SaveTheGame writes the image as it stands, nothing
; copied into it first; then the prompt closes.
SaveMenu:
    lda $1B87
    cmp #$07
    bne @none
    jsr SaveTheMenusFile
    stz $1B87
@none:
    rts

; The save tile's save: its code copies the live $1F02-$1F2E into the
; image at $1FA9 and gives the other player the current one's place on the
; map there (bank_04 CODE_048F87), the prompt then the live $1EA2-$1F01
; into the image at $1F49 (CODE_049037), and the save menu writes it.
SaveGame:
    ldx #$2C
@events:
    lda $1F02,x
    sta $1FA9,x
    dex
    bpl @events
    lda PLAYER_TURN
    bne @luigi
    PLACE_TO_OTHER 0, 1
    bra @prompt
@luigi:
    PLACE_TO_OTHER 1, 0
@prompt:
    ldx #$5F
@tiles:
    lda $1EA2,x
    sta $1F49,x
    dex
    bpl @tiles
    ; fall through: the save menu writes the image

; SaveTheGame (bank_00): the image's 141 bytes into the battery RAM with
; the word that makes their sum $5A5A, and the same again 3 * 143 bytes
; further on; file is where in SRAM.
.macro SAVE_THE_GAME file
    rep #$30
    .a16
    .i16
    lda #$0000
    sta $00                     ; the sum
    ldx #$0000
@file:
    lda $1F49,x
    and #$00FF
    sep #$20
    .a8
    sta f:SRAM + file,x
    sta f:SRAM + file + 3 * SAVE_FILE_SIZE,x
    rep #$20
    .a16
    clc
    adc $00
    sta $00
    inx
    cpx #SAVE_FILE_SIZE - 2
    bne @file
    lda #$5A5A
    sec
    sbc $00
    sep #$20
    .a8
    sta f:SRAM + file + SAVE_FILE_SIZE - 2
    sta f:SRAM + file + 4 * SAVE_FILE_SIZE - 2
    xba
    sta f:SRAM + file + SAVE_FILE_SIZE - 1
    sta f:SRAM + file + 4 * SAVE_FILE_SIZE - 1
    sep #$10
    .i8
    rts
.endmacro
SaveTheTilesFile:
    SAVE_THE_GAME SAVE_FILE
SaveTheMenusFile:
    SAVE_THE_GAME SAVE_MENU_FILE

; Waits for the next frame (the start of vertical blank), then copies the
; moved bytes into region k.
Mirror0:
    rep #$10
    .i16
    ldx #MOVED_REGION + 0 * $20
    bra MirrorAt
Mirror1:
    rep #$10
    .i16
    ldx #MOVED_REGION + 1 * $20
    bra MirrorAt
Mirror2:
    rep #$10
    .i16
    ldx #MOVED_REGION + 2 * $20
    bra MirrorAt
Mirror3:
    rep #$10
    .i16
    ldx #MOVED_REGION + 3 * $20
MirrorAt:
@leaveBlank:
    lda $4212
    bmi @leaveBlank
@waitBlank:
    lda $4212
    bpl @waitBlank
    MOVED COPY_MOVED
    sep #$10
    .i8
    rts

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
