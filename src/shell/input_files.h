// The files named on a command line, looked at before they are used: a missing file, one
// that cannot be read, a folder or a device, and a file of another kind than its option takes
// are told apart in the message the user reads.
#pragma once

#include <string>

enum class InputKind { disc, snapshot, tape, text, folder };

// Empty when path can be read as the kind; else why not, as a sentence of the message.
std::string inputFileProblem(const char* path, InputKind kind);

// 1 when path can be read as the kind; else the reason is shown under the message of a file
// that cannot be read ("Erreur lecture fichier le fichier %s.", or for a folder "Impossible
// d'ouvrir le répertoire %s.") and 0 is returned.
int checkInputFile(const char* path, InputKind kind);
