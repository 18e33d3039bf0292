// SNA snapshots: the whole machine in one "MV - SNA" file, a 256-byte header with the
// registers of the processor and the devices followed by the RAM.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/cpc.h"

// plain: the header and the model's RAM, as any reader takes them. exact: version 3 with the
// machine type, the model's RAM, the expansion's banks as memory chunks, and the chunk VIRE
// (snapshot/machine_chunk.h) of all a run goes on from, so that a machine that loads it runs
// on as the saved one would have, cycle for cycle.
enum class SnapshotForm { plain, exact };

// The plain form writes a 6128 as version 1 with the first 128 KiB of RAM, a 464 or a 664 as
// version 2 with its model in the machine type byte and the first 64 KiB. The file appears
// complete or not at all: it is written beside its target and renamed over it, and a symbolic
// link is followed to the file it names, whose permissions are kept. The header bytes no field uses keep what the last
// loaded snapshot had there. 1 when written; otherwise "Erreur écriture fichier le fichier
// PATH." has been shown and any earlier file at path is untouched.
int saveSnapshot(Cpc& c, const char* path, SnapshotForm form = SnapshotForm::plain);

// Reads versions 1 to 3: the raw memory the header announces, then, in version 3, the memory
// chunks MEM0 to MEM8 (raw or run-length packed). The file is checked whole before anything
// is applied; 1 when loaded, otherwise "Erreur lecture fichier le fichier PATH." has been shown
// and the machine, its RAM and the kept header are unchanged. A version 2 or 3 file that names
// another model (its machine type byte: 0 the 464, 1 the 664, 2 the 6128) switches the machine
// to it first (switchModel; when the switch fails it has said why, and 0 is returned), and a
// warning tells of RAM the file fills beyond what the model has. A ZIP archive at path gives
// its snapshot (media/zip_file.h), its faults named under the archive's name.
// A version 3 file's chunk VIRE then restores the rest of the machine; one that cannot be
// applied (see checkMachineChunk) refuses the file with its reason after the message.
int loadSnapshot(Cpc& c, const char* path);

// The exact form's bytes, for a snapshot kept in memory.
std::vector<uint8_t> exactSnapshot(Cpc& c);
// Loads snapshot bytes as loadSnapshot loads a file's; name stands for the file in messages.
int loadSnapshotBytes(Cpc& c, const std::vector<uint8_t>& bytes, const char* name);
