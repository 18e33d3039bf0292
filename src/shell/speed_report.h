// The speed of a desktop run, for benchmarks: emulated seconds from the machine's own cycle
// count against host seconds from a monotonic clock, printed on stdout as lines such as
// "period=turbo emulated_s=4120.180 host_s=20.011 speed=205.90x cpu_s=19.870". The
// processor seconds the program used meanwhile, all its threads together, tell how much of
// the host time it had on a machine busy with other work.
#pragma once

struct Session;

// Starts the report on the session's run: the first period begins now, the turbo on or off
// as given. Without it the calls below print nothing.
void startSpeedReport(Session& s, int turbo);
// Told the turbo's state at each frame end: a change ends the period, printed as
// "period=turbo" when the machine ran unpaced through it, else "period=normal", and begins
// the next one.
void followTurboMode(Session& s, int turbo);
// At the end of the run: the last period, then the whole run as "period=run".
void finishSpeedReport(Session& s);
