// Host key positions as the window system of a French keyboard names them.
#pragma once

// The Windows virtual-key code that a French (AZERTY) keyboard gives at the position of the
// SDL scancode, or 0 for a position that has none we use. With the hostKeyboard setting
// ("#HOST_KEYBOARD") US or UK the digit and symbol keys give the QWERTY codes of ui/virtual_keys.h instead, read by keycap.
int virtualKeyFromScancode(int scancode, int hostKeyboard);
