// The machine's verbs: what the function keys, the command line, the headless runner and the
// programs' host calls ask of the machine, each written once. They take plain values (a
// path, never a dialog) and report failures through the platform's error message.
#pragma once

// Puts the image at path in drive A: the PC drive goes off, the status line names the image,
// a modified disc is first offered for saving. 1 when the image was read.
int insertDisc(const char* path);

// Saves the frame buffer as the first "CPC_%04d.BMP" that does not exist yet in the current
// folder. 1 when it was written.
int saveScreenshot();

// The reset button: the processor, sound, video and disc controller start again; the RAM, its
// configuration, the 8255, the keyboard, the disc and the tapes survive.
void resetMachine();

// The Multiface's red button: its memory pages in and the processor takes an NMI. Nothing
// happens while it is paged in already or when the machine has no Multiface.
void pressMultifaceButton();
