// The Z80 register file, apart from the processor's operations so that the machine can hold it.
#pragma once
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "register pairs rely on a little-endian host");

// Pairs are stored low byte first, so each is also a little-endian word.
struct Z80State {
  union { struct { uint8_t F, A; }; uint16_t AF; };
  union { struct { uint8_t C, B; }; uint16_t BC; };
  union { struct { uint8_t E, D; }; uint16_t DE; };
  union { struct { uint8_t L, H; }; uint16_t HL; };
  uint8_t R;
  uint8_t I;
  uint8_t IFF1;
  uint8_t IFF2;
  union { struct { uint8_t IXl, IXh; }; uint16_t IX; };
  union { struct { uint8_t IYl, IYh; }; uint16_t IY; };
  uint16_t SP;
  uint16_t PC;
  uint8_t IM;
  union { struct { uint8_t F2, A2; }; uint16_t AF2; };  // the alternate set F'..H'
  union { struct { uint8_t C2, B2; }; uint16_t BC2; };
  union { struct { uint8_t E2, D2; }; uint16_t DE2; };
  union { struct { uint8_t L2, H2; }; uint16_t HL2; };
};
