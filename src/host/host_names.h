// Names that CPC software hands the host: read from Z80 memory and kept inside one folder,
// so that a program from an unknown disc cannot reach the user's files elsewhere.
#pragma once
#include <cstdio>

struct Cpc;

constexpr int kHostNameSize = 256;  // B is 8 bits: 255 characters and the terminating zero

// The name argument of a trap: B bytes from HL (addresses wrap at 0xFFFF), read through the
// current memory map, ROMs included.
void readNameArgument(Cpc& c, char* name);

// The folder that names given by CPC programs stay in: the PC drive folder when one is set,
// else the current folder ("").
const char* trapFolder(const Cpc& c);

// Joins folder and name into path. A backslash in the name counts as a separator, as CPC
// software written for Windows hosts uses it. Refuses (returns false) an empty name, an
// absolute one, one with a ".." component, and a result that does not fit.
bool confineName(const char* folder, const char* name, char* path, int size);

// What a name found inside the folder must be.
enum class NameUse {
  anything,  // any existing file or folder
  reading,   // an existing regular file
  writing,   // a regular file or a missing name, whose folder exists
};

// The name, as confineName takes it, resolved inside folder: links are followed while they
// stay inside the folder (so a link to another file of the folder works), and a name is refused
// when a link leads out of it, dangles or loops, or when what it names does not suit use. The
// path is spelt from folder and holds no link after it, so opening it follows none.
bool resolveInsideFolder(const char* folder, const char* name, NameUse use, char* path, int size);

