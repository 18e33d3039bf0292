// The keyboard tests' session: one of the test's own, switched on, with names for the parts of
// its machine that the tests read. SHIFT's state is the window's, shared by the process.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "shell/session.h"
#include "support/power_on.h"
#include "ui/keymap.h"

class KeySessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(s);
    shiftHeld = 0;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& cpc = s.machine;
  Typing& typing = s.typing;
  Settings& settings = s.settings;
  int& turboMode = s.turboMode;
  int& hostKeyboardEnabled = s.hostKeyboardEnabled;
  decltype(Cpc::keyboardMatrix)& KeyboardMatrix = cpc.keyboardMatrix;
  int& singleStepRequest = cpc.singleStepRequest;
  GateArray& gateArray = cpc.gateArray;
};
