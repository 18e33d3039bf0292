// The keyboard tests' session: one of the test's own, switched on, with names for the parts of
// its machine that the tests read.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "shell/session.h"
#include "support/power_on.h"
#include "ui/keymap.h"

class KeySessionTest : public ::testing::Test {
 protected:
  void SetUp() override { powerOnForTest(s); }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& cpc = s.machine;
  Typing& typing = s.typing;
  Settings& settings = s.settings;
  int& turboMode = s.turboMode;
  int& hostKeyboardEnabled = s.hostKeyboardEnabled;
  int& shiftHeld = s.ui.shiftHeld;
  decltype(Cpc::keyboardMatrix)& KeyboardMatrix = cpc.keyboardMatrix;
  int& singleStepRequest = cpc.singleStepRequest;
  GateArray& gateArray = cpc.gateArray;
};
