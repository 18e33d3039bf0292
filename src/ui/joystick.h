// The two host joysticks, read once per frame: the first through the settings' joystick keys, the second
// as the CPC's second joystick on keyboard line 6.
#pragma once

struct Cpc;

// Axis readings below this are left or up, from kJoystickHigh on right or down.
constexpr unsigned kJoystickLow = 0x7800;
constexpr unsigned kJoystickHigh = 0x9800;

// -1, 0 or +1 for an axis reading 0..65535.
int joystickDirection(unsigned axis);

void pollJoysticks(Cpc& c);
