// What the machine leaves for the host to act on between runs: the machine only records, the
// host reads the record after a run and shows or writes what it says.
#pragma once

struct CpcEvents {
  // ---- disc and tape ----
  // The disc light as the controller's last port access left it: 1 while a command is in
  // progress, 0 otherwise, -1 while the controller has not been accessed since power-on.
  int discLight = -1;
};
