// A test's own TCP client for the remote debugger's port: plain blocking sockets with
// timeouts, and the packets of the GDB remote protocol.
#pragma once
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace loopback {

// A client socket connected to address:port (network order), or -1.
inline int connectTo(uint32_t address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = address;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline int connectToLoopback(int port) { return connectTo(htonl(INADDR_LOOPBACK), port); }

// True when the server closed or reset the connection within two seconds, whatever it sent
// before.
inline bool closedByServer(int fd) {
  for (;;) {
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, 2000) != 1) return false;
    char buffer[256];
    const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) return count == 0 || errno == ECONNRESET;
  }
}

// The host's first IPv4 address that is not a loopback one (network order); 0 without one.
inline uint32_t otherAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  uint32_t found = 0;
  for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    if ((ntohl(address) >> 24) != 127) found = address;
  }
  freeifaddrs(list);
  return found;
}

// A GDB client on a connected socket, in the protocol's acknowledged mode.
struct GdbClient {
  explicit GdbClient(int socket) : fd(socket) {}
  int fd;
  std::string received;

  void sendPacket(const std::string& payload) {
    unsigned sum = 0;
    for (const char ch : payload) sum += uint8_t(ch);
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    sendRaw("$" + payload + tail);
  }
  void sendRaw(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // The payload of the next packet from the server, acknowledged; "<timeout>" when none came
  // within ten seconds.
  std::string nextPacket() {
    for (;;) {
      const size_t start = received.find('$');
      const size_t hash = start == std::string::npos ? start : received.find('#', start);
      if (hash != std::string::npos && hash + 3 <= received.size()) {
        const std::string payload = received.substr(start + 1, hash - start - 1);
        received.erase(0, hash + 3);
        sendRaw("+");
        return payload;
      }
      pollfd watched{fd, POLLIN, 0};
      char buffer[4096];
      if (poll(&watched, 1, 10000) != 1) return "<timeout>";
      const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
      if (count <= 0) return "<closed>";
      received.append(buffer, size_t(count));
    }
  }
  std::string ask(const std::string& payload) {
    sendPacket(payload);
    return nextPacket();
  }
};

}  // namespace loopback
