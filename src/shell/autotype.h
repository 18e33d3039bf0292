// Text typed into the CPC keyboard at start-up, one key change every second frame.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine/cpc.h"
#include "shell/typing.h"

struct Session;

// Typing starts after this many shown frames: the 6128 firmware and BASIC take about 41
// frames to reach "Ready", and keys pressed before that are lost.
constexpr int kAutotypeStartFrames = 50;

void useCpcKeyboard(Typing& typing, CpcKeyboard keyboard);
// The table of the keyboard whose firmware the OS ROM holds, read from the firmware's own key
// translation: tab, return and printable ASCII as that ROM types them, the other characters
// from the built-in keyboard closest to it (also returned). False when the ROM has no
// translation the typing recognises.
bool readRomKeyTable(const uint8_t* rom, size_t size, KeyTable& table, CpcKeyboard& closest);
void useKeyTable(Typing& typing, CpcKeyboard keyboard, const KeyTable& table);

// The session's typing. Empties the text and returns the typing to its idle state; a typed
// file is closed.
void clearAutotype(Session& s);
// Types the lines of the open file after what is waiting, each followed by RETURN, reading
// them as the text empties so that a file of any length is typed whole. The typing owns the
// file from now on.
void typeLinesOf(Session& s, std::FILE* file);
// Brings UTF-8 text to the single bytes the key table is indexed by: U+0080..U+00FF
// become their byte, other characters of several bytes a pause; stray bytes stay.
void toSingleBytes(char* text);
// Adds single-byte characters after the text still to type; what does not fit is dropped.
void appendAutotype(Session& s, const char* text);
// Frame-end step on the session's machine: presses or releases keys and sets
// the session's hostKeyboardEnabled.
void autotypeStep(Session& s);

// The same for any machine and its typing: appendAutotype's text added to typing, and
// autotypeStep's step on the keyboard of c once shownFrames pictures were shown; true while
// the typing holds the keyboard.
void appendTyping(Typing& typing, const char* text);
bool typeStep(Typing& typing, Cpc& c, int shownFrames);
