// The host's sound output: SDL audio, unsigned 8-bit mono at 44,100 Hz, kept twelve buffers
// ahead by a thread of ours.
#pragma once

struct Cpc;

// 1 when the output runs, fed from c; without a device there is simply no sound.
int openSdlAudio(Cpc& c);
void closeSdlAudio();
// The machine the output plays while it is open; null while it is closed.
Cpc* sdlAudioMachine();
