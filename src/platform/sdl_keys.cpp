/*
 * Turns the physical position of a key, an SDL scancode, into a virtual-key code through one of
 * two tables worked out at compile time. The first table gives each position its French meaning;
 * the second starts as a copy of it and replaces the symbol positions with keycap codes. A lookup
 * picks the table by the host keyboard number and reads one entry, so nothing changes at run time
 * and no call has to come first.
 */
#include "platform/sdl_keys.h"

#include <SDL.h>

#include <array>

#include "ui/virtual_keys.h"

namespace {

// Virtual-key codes of the keys of a French keyboard that are not letters or digits.
enum VirtualKey : unsigned char {
  // Letters and digits are absent because their codes are their ASCII capitals and figures.
  // VK_NUMPAD0 and VK_F1 are the starts of runs that buildTable counts up from: keypad 9 becomes
  // 0x69, just below VK_MULTIPLY, and F12 becomes 0x7B.
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
  VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
  VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
  VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D,
  VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
  VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_8 = 0xDF,
  VK_OEM_102 = 0xE2,
};

// One override for buildTable: the scancode is the index it writes, the virtual key the value. Two
// positions may share a code, as both Shift keys do, but for a position listed twice the later
// entry would win.
struct Position {
  SDL_Scancode scancode;
  unsigned char virtualKey;
};

// The positions whose French key differs from its US engraving, and the keys without a
// character. Letters and digits that stay in place are added by buildTable.
constexpr Position kFrenchPositions[] = {
    {SDL_SCANCODE_Q, 'A'},
    {SDL_SCANCODE_A, 'Q'},
    {SDL_SCANCODE_W, 'Z'},
    {SDL_SCANCODE_Z, 'W'},
    {SDL_SCANCODE_SEMICOLON, 'M'},
    {SDL_SCANCODE_M, VK_OEM_COMMA},
    {SDL_SCANCODE_COMMA, VK_OEM_PERIOD},
    {SDL_SCANCODE_PERIOD, VK_OEM_2},
    {SDL_SCANCODE_SLASH, VK_OEM_8},
    {SDL_SCANCODE_MINUS, VK_OEM_4},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_3},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
    {SDL_SCANCODE_GRAVE, VK_OEM_7},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
};

// SDL numbers the keypad 1..9 then 0, the digit row 1..9 then 0, and F1..F12 in a row.
constexpr std::array<unsigned char, SDL_NUM_SCANCODES> buildTable() {
  // Zero-filled, so a position that nothing below sets reads as 0, meaning no key.
  std::array<unsigned char, SDL_NUM_SCANCODES> table{};
  for (int letter = 0; letter < 26; ++letter) table[SDL_SCANCODE_A + letter] = 'A' + letter;
  for (int digit = 1; digit <= 9; ++digit) {
    table[SDL_SCANCODE_1 + digit - 1] = '0' + digit;
    table[SDL_SCANCODE_KP_1 + digit - 1] = VK_NUMPAD0 + digit;
  }
  table[SDL_SCANCODE_0] = '0';
  table[SDL_SCANCODE_KP_0] = VK_NUMPAD0;
  for (int key = 0; key < 12; ++key) table[SDL_SCANCODE_F1 + key] = VK_F1 + key;
  // Must come after the letter loop, which has just put 'Q' at the Q position; here it becomes
  // 'A'. Run earlier, the letters would undo the swaps.
  for (const Position& position : kFrenchPositions) {
    table[position.scancode] = position.virtualKey;
  }
  return table;
}

// Being constexpr, an index outside the table stops the build instead of writing past its end.
constexpr std::array<unsigned char, SDL_NUM_SCANCODES> kVirtualKeys = buildTable();

// A QWERTY host: the letters and the keys without a character keep their places, the
// symbol keys are read by their keycaps.
constexpr SDL_Scancode kQwertySymbolScancodes[kQwertySymbolKeys] = {
    SDL_SCANCODE_GRAVE,     SDL_SCANCODE_MINUS,     SDL_SCANCODE_EQUALS,
    SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_BACKSLASH,
    SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_COMMA,
    SDL_SCANCODE_PERIOD,    SDL_SCANCODE_SLASH,     SDL_SCANCODE_NONUSHASH,
    SDL_SCANCODE_NONUSBACKSLASH,
};

constexpr std::array<unsigned char, SDL_NUM_SCANCODES> buildQwertyTable() {
  std::array<unsigned char, SDL_NUM_SCANCODES> table = buildTable();
  for (int key = 0; key < kQwertySymbolKeys; ++key) {
    // The code is the key's rank in the list, so reordering the list changes the codes. The
    // semicolon, at rank 6, gets kVkKeycap + 6 in place of the French 'M'.
    table[kQwertySymbolScancodes[key]] = static_cast<unsigned char>(kVkKeycap + key);
  }
  return table;
}

constexpr std::array<unsigned char, SDL_NUM_SCANCODES> kQwertyVirtualKeys = buildQwertyTable();

}  // namespace

// Returns 0 for a scancode outside the table as well as for an unmapped one. Keyboard numbers up
// to 1, negatives included, use the French table; 2 and above use the QWERTY one.
int virtualKeyFromScancode(int scancode, int hostKeyboard) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return hostKeyboard > 1 ? kQwertyVirtualKeys[scancode] : kVirtualKeys[scancode];
}
