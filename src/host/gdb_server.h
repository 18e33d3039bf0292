// The GDB remote protocol served on a loopback TCP port (host/gdb_remote.h on
// hostio/loopback_socket.h): one client at a time, looked at without waiting.
#pragma once
#include <string>

#include "host/gdb_remote.h"
#include "hostio/loopback_socket.h"
#include "machine/cpc.h"

struct GdbServer {
  LoopbackPort port;
  GdbRemote remote;
};

// Listens on 127.0.0.1:port (0: a free one, then in server.port.port); 1 on success, else 0
// with the reason in why.
int startGdbServer(GdbServer& server, int port, std::string& why);
// Takes a new client, its packets and its leaving, and sends the replies and the stop reply
// owed. 1 when the machine was stopped or set running by it. Nothing while no port is open.
int pollGdbServer(GdbServer& server, Cpc& c);
// The client, if any, is detached (the machine runs on) and the port closed.
void stopGdbServer(GdbServer& server, Cpc& c);
