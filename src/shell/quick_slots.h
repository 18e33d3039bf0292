// Quick save slots 1 to 9: the machine saved as an SNA snapshot in SLOTn.SNA beside the
// settings file and loaded back from it, on the desktop with ALT+SHIFT+digit and ALT+digit
// (the left ALT: the right one is AltGr for the typed characters).
#pragma once

struct Session;

constexpr int kQuickSlots = 9;

// The folder of the settings file at path, where the slots' files lie.
void placeQuickSlots(Session& s, const char* settingsPath);
// 1 when done; the status line says "Etat n sauvé", "Etat n chargé" or "Etat n vide".
int saveQuickSlot(Session& s, int slot);
int loadQuickSlot(Session& s, int slot);
// The key chord: save with SHIFT, load without.
void quickSlotKey(Session& s, int slot, int shift);
