// The cassette lines seen by the 8255.
#pragma once

extern int tapeInputBit;       // 0x80 while the tape input reads high
extern int tapeSoundSilenced;  // 1 once the motor stop has silenced the tape sound
