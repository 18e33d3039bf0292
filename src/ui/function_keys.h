// The function keys F1 to F12, alone or with SHIFT, Insert for drive B's disc, and the file
// dialog they share.
#pragma once

struct Cpc;

// Called on every key release while the host keyboard is enabled, before the key goes up
// in the matrix; keys without an action are ignored.
void handleFunctionKey(Cpc& c, int shift, int virtualKey);

// Turns a directory field that holds the full path of an earlier choice back into its
// directory: from the first "." after the first character, back to the last "/" before it.
void cleanDirectoryField(char* directoryField);

// The host's file dialog, started in directoryField (kTextSize bytes) with initialName; the
// sound stops while it is open. 1 with the path in path (kTextSize bytes), which is also
// kept in directoryField; 0 with path empty when cancelled or when the host has no dialog.
// The sound comes back from c.
int chooseFile(Cpc& c, const char* description, const char* pattern, char* directoryField,
               const char* initialName, int save, char* path);

// Flips #SMALL_SCREEN: picture size, renderer, window size; clears the frame buffer.
void toggleWindowSize(Cpc& c);
