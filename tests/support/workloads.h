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
