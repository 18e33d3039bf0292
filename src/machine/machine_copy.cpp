#include "machine/machine_copy.h"

#include <cstring>

namespace {

// A pointer into the machine at from is moved to the same place in the machine at to; any
// other (the ROMs) is kept.
template <class T>
T* rebased(T* pointer, uintptr_t from, Cpc& to) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(pointer);
  if (at < from || at >= from + sizeof(Cpc)) return pointer;
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(&to) + (at - from));
}

void rebasePointers(Cpc& c, uintptr_t from) {
  for (int page = 0; page < 4; ++page) {
    c.memoryMap.readPages[page] = rebased(c.memoryMap.readPages[page], from, c);
    c.memoryMap.writePages[page] = rebased(c.memoryMap.writePages[page], from, c);
  }
  c.lineSchedule = rebased(c.lineSchedule, from, c);
}

size_t tapeOffset(const Cpc& c) {
  return static_cast<size_t>(reinterpret_cast<const uint8_t*>(&c.tapeInput) -
                             reinterpret_cast<const uint8_t*>(&c));
}

}  // namespace

void copyMachine(Cpc& to, const Cpc& from) {
  if (&to == &from) return;
  to = from;
  rebasePointers(to, reinterpret_cast<uintptr_t>(&from));
}

void saveMachineBytes(const Cpc& c, uint8_t* bytes) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(&c);
  std::memcpy(bytes, &address, sizeof address);
  std::memcpy(bytes + kMachineBytesStart, &c, sizeof(Cpc));
}

// Every member but tapeInput holds plain values, copied as bytes.
void loadMachineBytes(Cpc& c, const uint8_t* bytes) {
  uintptr_t address;
  std::memcpy(&address, bytes, sizeof address);
  bytes += kMachineBytesStart;
  auto* machine = reinterpret_cast<uint8_t*>(&c);
  const size_t before = tapeOffset(c);
  const size_t after = before + sizeof(TapeInput);
  std::memcpy(machine, bytes, before);
  std::memcpy(machine + after, bytes + after, sizeof(Cpc) - after);
  rebasePointers(c, address);
}
