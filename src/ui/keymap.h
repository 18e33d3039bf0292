// The host keyboard as the CPC sees it: host virtual-key codes (Windows numbering, French
// layout) mapped onto the keyboard matrix, and the window's key-down and key-up handling.
// A QWERTY host ("#HOST_KEYBOARD" US or UK) keeps the letters' places and types its digit and
// symbol keys by keycap, with the machine's keyboard table.
#pragma once
#include "shell/settings.h"
#include "ui/virtual_keys.h"

struct Cpc;
struct Session;

// Indexed by virtual-key code; line 15 mask 0xFF for keys the CPC does not have.
extern const KeyPosition HostKeyMap[256];


// ANDs the mask into the line; ORs the inverted mask back.
void pressMatrixKey(Cpc& c, KeyPosition key);
void releaseMatrixKey(Cpc& c, KeyPosition key);

// Unpaced (turbo, fast tape loading) a key press holds the CPC key this many frames, then
// lets it go: the firmware sees one press however many frames the host's press lasts, and
// each of the host's automatic repeats presses it again.
constexpr int kTurboKeyFrames = 4;

// The window's key messages; ignored while the typing holds the keyboard and for codes
// outside 0..255. Automatic repeats come as further key-down messages.
// With "#KEYBOARD_MODE" set, only the keys without a character act by place (cursor keys,
// DEL, CLR, ESC, TAB, COPY, CONTROL, the numeric pad), SHIFT with them; while
// CONTROL is down every key does. The characters come through windowTextInput, and RETURN
// is typed after them.
// A function key acts at its release with the SHIFT of its press: shiftInEvent, when not -1,
// is the SHIFT state the host gave with the press event, else SHIFT's own messages tell.
// So a quick SHIFT+F2 chord, whose SHIFT comes up first, is still SHIFT+F2.
// A press goes to the session's machine, or to its typing as RETURN does by character.
void windowKeyDown(Session& s, int virtualKey, int shiftInEvent = -1);
void windowKeyUp(Cpc& c, int virtualKey);
// Text the host's keyboard layout made of a key press (UTF-8): in "#KEYBOARD_MODE" it is
// typed on the session's CPC as -cmd types; characters the CPC keyboard cannot type are left
// out.
void windowTextInput(Session& s, const char* text);
// Joystick on the keys ("#JOY_ON_KEYS"): 1 the cursor keys move joystick 0, CONTROL is its
// fire 1 and ALT its fire 2; 2 the numeric pad does (8 4 6 2, 0 fire 1, 5 fire 2). Those keys
// then press the joystick's positions of the settings' joystick keys and no CPC key of their own.
// SHIFT+F10 switches it off and on again (switchJoystickOnKeys, shell/machine.h).
// Frame-end step: lets go of the keys whose turbo press has lasted its frames.
void advanceKeyPresses(Cpc& c);
