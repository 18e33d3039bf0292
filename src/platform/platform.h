// What the emulated machine asks of the host. The SDL desktop and the headless runner each
// install their own operations; an operation left null is absent on that host.
#pragma once

struct Platform {
  void (*showError)(const char* text);  // "Emulateur CPC - Erreur", warning icon
};
extern Platform platform;

// Shows an error through the installed platform, or on stderr when none is installed.
void showError(const char* text);
