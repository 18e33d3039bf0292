// Rewinding: the session's recent states, taken at frame ends, and the machine played back
// through them while the rewind key is held (SHIFT+F8 on the desktop).
#pragma once
#include <cstddef>

struct RewindStore;
struct Session;

constexpr int kDefaultRewindSeconds = 60;
constexpr int kDefaultRewindMegabytes = 64;

// Keeps the last seconds of states (0: none) within megabytes MiB; drops any kept before.
void startRewind(Session& s, int seconds, int megabytes);
// A state of the machine as it stands, the newest.
void takeRewindState(Session& s);
// Brings the machine back to the newest state, or to the one before it when the machine has
// not run since; the keys the host holds stay down. 0 when there is nothing older.
int stepBack(Session& s);
// Frame-end step: a state every kRewindInterval frames; while the rewind key is held, the
// machine is played backwards state by state, each picture shown, without sound.
void keepRewindStates(Session& s);
void setRewindKey(Session& s, int held);
// Every byte the store holds: the states, their tape images and its work buffer.
size_t rewindStoreBytes(const RewindStore& store);
