// Host virtual-key codes in Windows numbering, as a French keyboard gives them.
#pragma once

constexpr int kVkBack = 0x08;
constexpr int kVkTab = 0x09;
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkCapital = 0x14;
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
constexpr int kVk0 = 0x30;  // digits 0x30..0x39
constexpr int kVkA = 0x41;  // letters 0x41..0x5A
constexpr int kVkApps = 0x5D;
constexpr int kVkNumpad0 = 0x60;  // numeric pad digits 0x60..0x69
constexpr int kVkDecimal = 0x6E;
constexpr int kVkF1 = 0x70;
constexpr int kVkF2 = 0x71;
constexpr int kVkF3 = 0x72;
constexpr int kVkF4 = 0x73;
constexpr int kVkF5 = 0x74;
constexpr int kVkF6 = 0x75;
constexpr int kVkF7 = 0x76;
constexpr int kVkF8 = 0x77;
constexpr int kVkF9 = 0x78;
constexpr int kVkF10 = 0x79;
constexpr int kVkF11 = 0x7A;
constexpr int kVkF12 = 0x7B;
constexpr int kVkOem1 = 0xBA;
constexpr int kVkOemPlus = 0xBB;
constexpr int kVkOemComma = 0xBC;
constexpr int kVkOemPeriod = 0xBE;
constexpr int kVkOem2 = 0xBF;
constexpr int kVkOem3 = 0xC0;
constexpr int kVkOem4 = 0xDB;
constexpr int kVkOem5 = 0xDC;
constexpr int kVkOem6 = 0xDD;
constexpr int kVkOem7 = 0xDE;
constexpr int kVkOem8 = 0xDF;

// The symbol keys of a QWERTY host keyboard ("#HOST_KEYBOARD" US or UK), numbered from
// kVkKeycap in this order; codes no Windows key uses, so a French key never meets them.
enum QwertySymbolKey {
  kKeyGrave, kKeyMinus, kKeyEquals, kKeyLeftBracket, kKeyRightBracket, kKeyBackslash,
  kKeySemicolon, kKeyApostrophe, kKeyComma, kKeyPeriod, kKeySlash, kKeyNonUsHash,
  kKeyNonUsBackslash, kQwertySymbolKeys
};
constexpr int kVkKeycap = 0xE9;
static_assert(kVkKeycap + kQwertySymbolKeys <= 0x100);
