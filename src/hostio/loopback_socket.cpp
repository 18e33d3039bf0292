/*
 * Serves one TCP client at a time on the loopback interface without blocking the caller. A
 * LoopbackPort carries the listener, the client and the unsent bytes between calls, with -1 for an
 * absent descriptor. Once the port is open the caller polls: accepting takes a client, reading
 * drains what has arrived, writing sends what the socket will take.
 */
#include "hostio/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// A reset rather than an orderly close: the peer learns at once that it was refused.
void refuse(int fd) {
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
}

bool fromLoopback(const sockaddr_in& peer) {
  return peer.sin_family == AF_INET && ntohl(peer.sin_addr.s_addr) == INADDR_LOOPBACK;
}

}  // namespace

// Both descriptors in p must be -1 or open on entry, since the old port is closed first: a zeroed
// p would close descriptor 0.
int openLoopbackPort(LoopbackPort& p, int port, std::string& why) {
  closeLoopbackPort(p);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return 0;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
      !makeNonBlocking(fd) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    why = std::strerror(errno);
    close(fd);
    return 0;
  }
  p.listener = fd;
  // For port 0 the system picks a free one, so the number is read back from the socket.
  p.port = ntohs(address.sin_port);
  return 1;
}

void closeLoopbackPort(LoopbackPort& p) {
  closeLoopbackClient(p);
  if (p.listener >= 0) close(p.listener);
  p.listener = -1;
  p.port = 0;
}

int acceptLoopbackClient(LoopbackPort& p) {
  if (p.listener < 0) return 0;
  int taken = 0;
  // Empties the queue, refusing extra connections; the non-blocking listener yields -1 once none
  // waits.
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = accept(p.listener, reinterpret_cast<sockaddr*>(&peer), &length);
    if (fd < 0) return taken;
    if (p.client >= 0 || !fromLoopback(peer) || !makeNonBlocking(fd)) {
      refuse(fd);
      continue;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    p.client = fd;
    taken = 1;
  }
}

// On 0 no client is left, yet bytes may have gained data that arrived before the close.
int readLoopbackClient(LoopbackPort& p, std::string& bytes) {
  if (p.client < 0) return 0;
  char buffer[4096];
  for (;;) {
    const ssize_t count = recv(p.client, buffer, sizeof buffer, 0);
    if (count > 0) {
      bytes.append(buffer, size_t(count));
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 1;
    if (count < 0 && errno == EINTR) continue;
    closeLoopbackClient(p);
    return 0;
  }
}

// What the socket does not take stays in pending, ahead of later bytes: of 10, if 4 go, 6 wait for
// the next call.
void writeLoopbackClient(LoopbackPort& p, std::string_view bytes) {
  if (p.client < 0) return;
  p.pending.append(bytes);
  while (!p.pending.empty()) {
    const ssize_t count = send(p.client, p.pending.data(), p.pending.size(), MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    p.pending.erase(0, size_t(count));
  }
}

void closeLoopbackClient(LoopbackPort& p) {
  if (p.client >= 0) close(p.client);
  p.client = -1;
  // Otherwise the next client would receive the last one's leftovers.
  p.pending.clear();
}
