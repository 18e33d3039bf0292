// Message boxes (SDL) and the file dialog (GTK 3) of the desktop host.
#pragma once

// "Emulateur CPC - Erreur", warning icon, owned by the main window once it exists.
void showSdlError(const char* text);
// No owner, the host's default caption.
void showSdlWarning(const char* text);
// A report with an OK button, owned by the main window, the sound off while it is open.
void showSdlMessage(const char* title, const char* text);
// A modal Yes/No box owned by the main window, the sound off while it is open; 1 for Yes.
int askSdlYesNo(const char* text, const char* caption);
// platform.chooseFromList: a message box with a button for each item, Escape cancelling.
int chooseSdlFromList(const char* title, const char* question, const char* const* items,
                      int count);
// The encoder for a video capture, chosen among those offered; 0 when cancelled.
struct AviCodec;
int chooseSdlAviCodec(const AviCodec* codecs, int count, int* chosen);
// The modal file dialog of platform.chooseFile.
int chooseSdlFile(const char* description, const char* pattern, const char* directory,
                  char* path, int save);
// The modal folder dialog of platform.chooseFolder.
int chooseSdlFolder(char* path);
// The modal tape counter of platform.askTapeCounter.
int askSdlTapeCounter(int seconds);
