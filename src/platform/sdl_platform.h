// The desktop host: an SDL window with its drawing and messages, SDL audio and joysticks,
// GTK file dialogs and SDL message boxes.
#pragma once

// Installs the desktop operations as the platform.
void installSdlPlatform();
// Frees what the host libraries hold; after the emulator has ended.
void shutdownSdlPlatform();
