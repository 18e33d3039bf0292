// The machine's verbs: what the function keys, the command line, the headless runner and the
// programs' host calls ask of the machine, each written once. They take plain values (a
// path, never a dialog) and report failures through the platform's error message.
#pragma once

#include "disc/disc.h"
#include "shell/settings.h"

struct Cpc;
struct Session;
struct Typing;

// Puts the image at path in the drive (A or B): the PC drive goes off, the status line names
// the image, the drive's modified disc is first offered for saving. 1 when the image was read.
int insertDisc(Cpc& c, const char* path, int drive = kDriveA);

// At the end of the run: each drive's modified disc is offered for saving in turn, A first.
// 0 when a wanted save failed (shown); the changes of that drive are then dropped.
int saveDiscsAtExit(Cpc& c);

// Serves the firmware's cassette calls from folder, which becomes "#DIR_EMU_DISC": files
// open on the PC drive are closed first, the status line shows the folder. A folder that
// does not exist is refused with a message and changes nothing. 1 when the drive is on.
int usePcDriveFolder(Cpc& c, const char* folder);

// Switches the PC drive on (in the folder it has) or off, after closing its open files; the
// status line is redrawn.
void switchPcDrive(Cpc& c, int on);

// Starts recording the picture and sound into an AVI file with the picture's size: the
// whole frame buffer, or its small quarter with #SMALL_SCREEN. 1 when recording.
int startVideoCapture(Cpc& c, const char* path);

// Saves the frame buffer as the first "CPC_%04d.BMP" that does not exist yet in the current
// folder. 1 when it was written.
int saveScreenshot(Cpc& c);

// The machine as the program switches it on: the processor and its flags, the RAM (cleared)
// and the memory map, the gate array, CRTC and monitor, the 8255 with no key down, the PSG, the
// disc controller with both drives empty, the cassette deck with no tape, the typing, the main
// loop's counters and flags, the PC drive off; then the settings are copied into the devices.
// The ROM images stay as loaded. The session's machine, typing and loop.
void powerOnMachine(Session& s);

// The reset button: the processor, sound, video and disc controller start again; the RAM, its
// configuration, the 8255, the keyboard, the disc and the tapes survive.
void resetMachine(Cpc& c);

// Fits the CRTC type that "#CRTC_TYPE" would name (0 or 1; any other number the first model),
// from now on; nothing else of the machine changes.
void useCrtcType(Cpc& c, int type);
// Switches the CPC on anew as another model, with that model's ROMs (see switchModel); 1
// when it is that model.
int useModel(Session& s, CpcModel model);

// The Multiface's red button: its memory pages in and the processor takes an NMI. Nothing
// happens while it is paged in already or when the machine has no Multiface.
void pressMultifaceButton(Cpc& c);

// Start and stop the host's sound output, the synthesis starting afresh; without an audio
// device there is simply no sound. startAudio returns 1 when the output runs, fed from c.
int startAudio(Cpc& c);
void stopAudio();

// Types the host's text (UTF-8) on the CPC keyboard after what is still being typed, as -cmd
// types; characters the CPC keyboard has no key for are left out.
void typeHostText(Session& s, const char* text);

// "#JOY_ON_KEYS" off, or back on as it was (the cursor keys when it was never on); the
// joystick's directions and first two buttons are let go.
void switchJoystickOnKeys(Cpc& c);

// The key of the machine's keyboard that types the character, and in shift whether SHIFT
// goes with it; line 15, mask 0xFF when no key types it.
KeyPosition keyForCharacter(const Typing& typing, unsigned char character, int& shift);

// Opens a file by its name's extension, as a file dropped on the window: a .DSK goes into
// drive A as insertDisc does, a .SNA is loaded as a snapshot, a .WAV, .CDT, .TZX or .CSW
// plays as the tape, a .ZIP opens as the kind of its first medium (media/zip_file.h). Any other
// name is reported and changes nothing. 1 when the file was taken.
int openFileByType(Cpc& c, const char* path);

// Plays the WAV, CDT/TZX or CSW file as the tape the CPC reads, from its start. 1 when it plays.
int insertTape(Cpc& c, const char* path);

// Records the CPC's tape output into a WAV file at "#FREQ_WAV_OUT" samples per second, after
// finishing an earlier recording; the file takes its place when the recording is closed.
// 1 when recording.
int recordTape(Cpc& c, const char* path);
