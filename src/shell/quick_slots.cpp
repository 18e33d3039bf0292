/*
 * Turns a slot number into a snapshot file name and saves or loads the machine through it.
 * placeQuickSlots has to run first, since both directions build their path from the folder it
 * stores in the session. Success, or an empty slot, is told on the status line; a number outside 1
 * to 9 returns 0 silently.
 */
#include "shell/quick_slots.h"

#include <cstdio>
#include <cstring>

#include "hostio/user_file.h"
#include "shell/session.h"
#include "snapshot/snapshot.h"
#include "ui/status_line.h"
#include "ui/texts.h"

namespace {

// A folder of up to kTextSize bytes plus a name such as SLOT9.SNA, nine characters, and the
// terminator fits.
constexpr int kSlotPathSize = kTextSize + 16;

void slotPath(const Session& s, int slot, char* path) {
  std::snprintf(path, kSlotPathSize, "%sSLOT%d.SNA", s.states.slotFolder, slot);
}

void tellSlot(Session& s, TextId id, int slot) {
  char message[64];
  std::snprintf(message, sizeof message, text(id), slot);
  showStatusMessage(s.ui, message);
}

bool validSlot(int slot) { return slot >= 1 && slot <= kQuickSlots; }

}  // namespace

void placeQuickSlots(Session& s, const char* settingsPath) {
  char* folder = s.states.slotFolder;
  std::snprintf(folder, kTextSize, "%s", settingsPath);
  char* slash = std::strrchr(folder, '/');
  if (slash) {
    // The slash stays, as slotPath appends the name directly.
    slash[1] = '\0';
  } else {
    folder[0] = '\0';
  }
}

int saveQuickSlot(Session& s, int slot) {
  if (!validSlot(slot)) return 0;
  char path[kSlotPathSize];
  slotPath(s, slot, path);
  // The exact form: a slot loaded back runs on as the machine would have.
  if (!saveSnapshot(s.machine, path, SnapshotForm::exact)) return 0;
  tellSlot(s, TextId::stateSaved, slot);
  return 1;
}

// An empty slot is said so on the status line, not as a file error.
int loadQuickSlot(Session& s, int slot) {
  if (!validSlot(slot)) return 0;
  char path[kSlotPathSize];
  slotPath(s, slot, path);
  // Opened just to tell an empty slot from a failed load; loadSnapshot reads by path.
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) {
    tellSlot(s, TextId::stateEmpty, slot);
    return 0;
  }
  std::fclose(file);
  if (!loadSnapshot(s.machine, path)) return 0;
  tellSlot(s, TextId::stateLoaded, slot);
  return 1;
}

void quickSlotKey(Session& s, int slot, int shift) {
  if (shift) {
    saveQuickSlot(s, slot);
  } else {
    loadQuickSlot(s, slot);
  }
}
