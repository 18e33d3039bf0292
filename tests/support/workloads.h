// The workloads whose frame hashes are recorded under tests/shell/frame_hashes/.
#pragma once

// BASIC typed line by line: modes, inks and pens change and the screen scrolls in each mode.
inline constexpr char kBasicProgram[] =
    "10 MODE 0:INK 0,1:INK 1,24:BORDER 6\n"
    "20 FOR i=1 TO 30:PEN i MOD 16:PRINT \"VIREON\";i:NEXT\n"
    "30 MODE 1:INK 2,6:INK 3,18\n"
    "40 FOR i=1 TO 40:PEN i MOD 4:PRINT STRING$(i,\"*\"):NEXT\n"
    "50 MODE 2:FOR i=1 TO 30:PRINT \"ligne\";i:NEXT\n"
    "RUN\n";

// Loaded from the disc as ASCII: draws in mode 0, writes a file to the disc and reads it back.
inline constexpr char kDiscProgram[] =
    "10 MODE 0:BORDER 2\n"
    "20 FOR i=0 TO 15:INK i,i+10:NEXT\n"
    "30 FOR y=0 TO 398 STEP 6:PLOT 0,y,(y/6) MOD 16:DRAW 639,399-y:NEXT\n"
    "40 OPENOUT \"DATA.TXT\":FOR i=1 TO 50:PRINT #9,i*i:NEXT:CLOSEOUT\n"
    "50 OPENIN \"DATA.TXT\":s=0:WHILE NOT EOF:INPUT #9,v:s=s+v:WEND:CLOSEIN\n"
    "60 MODE 1:PRINT \"somme\";s\n"
    "70 FOR i=1 TO 30:PRINT i,i*i:NEXT\n";
