#include "tape/cassette.h"

int tapeInputBit = 0;
int tapeSoundSilenced = 0;
