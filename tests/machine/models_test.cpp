// What the model changes in the machine: the 128 KiB banking port, answered only by the 6128
// or through an expansion, and the disc controller's ports, empty on a 464 without its DDI-1.
#include <gtest/gtest.h>

#include "bus/ports.h"
#include "machine/cpc_config.h"
#include "support/own_machine.h"

namespace {

constexpr uint16_t kFdcStatus = 0xFB7E;
constexpr uint16_t kFdcData = 0xFB7F;
constexpr uint8_t kFdcIdle = 0x80;  // ready for a command byte
constexpr uint8_t kSenseDriveStatus = 0x04;
constexpr uint8_t kAfterCommandByte = 0x90;  // busy, waiting for the unit byte

CpcConfig modelConfig(CpcModel model, int discInterface, int expansion = 0) {
  CpcConfig config;
  config.model = model;
  config.discInterface = discInterface;
  config.ramExpansion = expansion;
  return config;
}

struct BankingCase {
  const char* name;
  CpcModel model;
  int expansion;
  bool banked;  // &7FC2 shows the second 64 KiB at &4000
};

TEST(Models, TheBankingPortAnswersOnThe6128OrThroughAnExpansion) {
  const BankingCase cases[] = {
      {"464", CpcModel::cpc464, 0, false},
      {"664", CpcModel::cpc664, 0, false},
      {"6128", CpcModel::cpc6128, 0, true},
      {"464 with the 512 KiB expansion", CpcModel::cpc464, 1, true},
      {"664 with the 512 KiB expansion", CpcModel::cpc664, 1, true},
  };
  for (const BankingCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = ownMachine(modelConfig(c.model, 0, c.expansion));
    writePort(*machine, 0x7FFF, 0xC2);
    EXPECT_EQ(machine->memoryMap.readPages[1] == machine->ram + 5 * kBlockSize, c.banked);
    EXPECT_EQ(machine->memoryMap.readPages[1] == machine->ram + 1 * kBlockSize, !c.banked);
    EXPECT_EQ(machine->gateArray.ramConfig, c.banked ? 2 : 0);
  }
}

struct DiscCase {
  const char* name;
  CpcModel model;
  int discInterface;
  bool controller;
};

const DiscCase kDiscCases[] = {
    {"464", CpcModel::cpc464, 0, false},
    {"464 with a DDI-1", CpcModel::cpc464, 1, true},
    {"664", CpcModel::cpc664, 0, true},
    {"6128", CpcModel::cpc6128, 0, true},
};

// A command byte written to the data port makes the controller wait for the rest; an empty
// bus keeps reading 0xFF, also after the reset key, which starts the controller again.
TEST(Models, TheDiscControllerIsOnTheBusOnlyWithADiscInterface) {
  for (const DiscCase& c : kDiscCases) {
    SCOPED_TRACE(c.name);
    auto machine = ownMachine(modelConfig(c.model, c.discInterface));
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(readPort(*machine, kFdcStatus), c.controller ? kFdcIdle : 0xFF);
      writePort(*machine, kFdcData, kSenseDriveStatus);
      EXPECT_EQ(readPort(*machine, kFdcStatus), c.controller ? kAfterCommandByte : 0xFF);
      reset(*machine);
    }
  }
}

// configure takes the machine from one model to another as the settings change.
TEST(Models, ConfiguringAnotherModelMovesTheControllerAndTheBanking) {
  auto machine = ownMachine();
  writePort(*machine, 0x7FFF, 0xC2);
  ASSERT_EQ(machine->gateArray.ramConfig, 2);
  configure(*machine, modelConfig(CpcModel::cpc464, 0));
  EXPECT_EQ(machine->model, CpcModel::cpc464);
  EXPECT_EQ(machine->gateArray.ramConfig, 0);
  EXPECT_EQ(machine->memoryMap.readPages[1], machine->ram + kBlockSize);
  EXPECT_EQ(readPort(*machine, kFdcStatus), 0xFF);
  configure(*machine, modelConfig(CpcModel::cpc6128, 0));
  EXPECT_EQ(readPort(*machine, kFdcStatus), kFdcIdle);
  writePort(*machine, 0x7FFF, 0xC2);
  EXPECT_EQ(machine->gateArray.ramConfig, 2);
}

}  // namespace
