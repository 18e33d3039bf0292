// The host keyboard as the CPC sees it: host virtual-key codes (Windows numbering, French
// layout) mapped onto KeyboardMatrix positions, and the window's key-down and key-up handling.
#pragma once
#include "shell/settings.h"
#include "ui/virtual_keys.h"


// Indexed by virtual-key code; line 15 mask 0xFF for keys the CPC does not have.
extern const KeyPosition HostKeyMap[256];

extern int shiftHeld;  // host SHIFT down, as seen while hostKeyboardEnabled

// ANDs the mask into the line; ORs the inverted mask back.
void pressMatrixKey(KeyPosition key);
void releaseMatrixKey(KeyPosition key);

// The window's key messages; ignored while the typing holds the keyboard and for codes
// outside 0..255.
void windowKeyDown(int virtualKey);
void windowKeyUp(int virtualKey);
