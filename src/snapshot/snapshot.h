// SNA snapshots: the whole machine in one "MV - SNA" file, a 256-byte header with the
// registers of the processor and the devices followed by the RAM.
#pragma once

#include "machine/cpc.h"

// Writes version 1 with the first 128 KiB of RAM. The file appears complete or not at all:
// it is written beside its target and renamed over it, and a symbolic link is followed to the
// file it names, whose permissions are kept. The header bytes no field uses keep what the last
// loaded snapshot had there. 1 when written; otherwise "Erreur écriture fichier le fichier
// PATH." has been shown and any earlier file at path is untouched.
int saveSnapshot(const Cpc& c, const char* path);

// Reads versions 1 to 3: the raw memory the header announces, then, in version 3, the memory
// chunks MEM0 to MEM8 (raw or run-length packed). The file is checked whole before anything
// is applied; 1 when loaded, otherwise "Erreur lecture fichier le fichier PATH." has been shown
// and the machine, its RAM and the kept header are unchanged.
int loadSnapshot(Cpc& c, const char* path);
