// SIGINT and SIGTERM in the desktop program. While the machine runs they close the window as
// its close button does, the save question included. While a modal dialog holds the window
// (a message box, the file chooser) nobody can answer a question: the program then finishes
// its recordings, keeps each disc image file as it is (saying so on stderr) and ends.
#pragma once

struct Cpc;

// Blocks the two signals in this thread and every thread started after it, and starts the
// thread that waits for them. To be called first, before SDL and GTK start threads of their
// own; the calling thread owns the machine c from then on.
void catchSdlStopSignals(Cpc& c);

// The signal that asked the program to end, 0 when none did.
int sdlStopSignal();

// Lent to the signal thread for as long as a modal dialog runs: declared as the dialog's
// first line, it gives the machine back when the dialog returns.
struct ModalDialog {
  ModalDialog();
  ~ModalDialog();
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;
};
