// The host's sound output: SDL audio, unsigned 8-bit mono at 44,100 Hz, kept twelve buffers
// ahead by a thread of ours.
#pragma once

// 1 when the output runs; without a device there is simply no sound.
int openSdlAudio();
void closeSdlAudio();
// 1 while the output is open.
int sdlAudioPlaying();
