#include "host/gdb_server.h"

namespace {

void dropClient(GdbServer& server, Cpc& c) {
  gdbDetach(server.remote, c);
  closeLoopbackClient(server.port);
  server.remote = GdbRemote{};
}

}  // namespace

int startGdbServer(GdbServer& server, int port, std::string& why) {
  server.remote = GdbRemote{};
  return openLoopbackPort(server.port, port, why);
}

int pollGdbServer(GdbServer& server, Cpc& c) {
  if (server.port.listener < 0) return 0;
  const int wasStopped = c.emulationStopped;
  // A new client starts with the protocol's defaults: acknowledgements, nothing set.
  if (acceptLoopbackClient(server.port)) server.remote = GdbRemote{};
  if (server.port.client < 0) return 0;
  // What came before a close is still carried out: a D, say.
  std::string received;
  const int connected = readLoopbackClient(server.port, received);
  std::string reply = gdbReceive(server.remote, c, received);
  reply += gdbStopCheck(server.remote, c);
  writeLoopbackClient(server.port, reply);
  if (!connected || server.remote.leaving) dropClient(server, c);
  return c.emulationStopped != wasStopped;
}

void stopGdbServer(GdbServer& server, Cpc& c) {
  if (server.port.client >= 0) dropClient(server, c);
  closeLoopbackPort(server.port);
}
