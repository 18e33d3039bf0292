// The packed form of screens and memory blocks: byte-oriented LZ77 with a 4096-byte window
// and copies of up to 256 bytes, in groups of eight items each led by a control byte (bit i
// set: item i is a token, else a literal byte). A CPC-side unpacker decodes it in little code.
#pragma once
#include <cstdint>

// The largest input the packer takes and the largest output the unpacker gives: a block of
// the Z80's address space whose length fits in 16 bits.
constexpr int kPackInputLimit = 65535;

// The longest stream for n input bytes: every byte a literal, then the end token, and one
// control byte per eight items.
constexpr int packedSizeBound(int n) { return n + 1 + (n + 1 + 7) / 8; }

// Packs the n bytes (0 <= n <= kPackInputLimit) of input into stream, which holds at least
// packedSizeBound(n) bytes. Returns the stream's length, at least 2.
int packBlock(const uint8_t* input, int n, uint8_t* stream);

// Unpacks the stream (at most streamSize bytes are read) into output, at most outputSize
// bytes. Returns the number of bytes produced. Decoding ends at the end token, at the end of
// the stream bytes, when the output is full, or at a copy that reaches back before the
// output's start; the bytes produced before any of these are kept.
int unpackBlock(const uint8_t* stream, int streamSize, uint8_t* output, int outputSize);
