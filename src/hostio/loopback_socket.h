// A TCP port on the loopback address for one client at a time: plain POSIX sockets, none of
// them ever waited on, so that the emulator can look at it each frame without stalling.
#pragma once
#include <string>
#include <string_view>

struct LoopbackPort {
  int listener = -1;
  int client = -1;
  int port = 0;         // the port bound
  std::string pending;  // bytes for the client that its socket did not take yet
};

// Listens on 127.0.0.1:port, a free port chosen by the system for 0; 1 on success, else 0
// with the reason in why.
int openLoopbackPort(LoopbackPort& p, int port, std::string& why);
void closeLoopbackPort(LoopbackPort& p);
// Takes the connections waiting: the first from the loopback address becomes the client
// while none is connected; every other one is reset at once. 1 when a client was taken.
int acceptLoopbackClient(LoopbackPort& p);
// Appends what the client sent since the last look; 0 when it has gone (its socket is then
// closed), 1 while it stays connected.
int readLoopbackClient(LoopbackPort& p, std::string& bytes);
// Sends as much as the client's socket takes now; the rest waits for the next call.
void writeLoopbackClient(LoopbackPort& p, std::string_view bytes);
void closeLoopbackClient(LoopbackPort& p);
