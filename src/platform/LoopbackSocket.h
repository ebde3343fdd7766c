// The few socket calls of the loopback listener and of a client of it: BSD
// sockets on POSIX systems, Winsock on Windows. A socket is a number; -1 is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using Socket = std::intptr_t;
const Socket kNoSocket = -1;

enum class ListenFailure { None, NoSuchFamily, Other };

// A listening socket on 127.0.0.1 (or ::1 when `ipv6`, for IPv6 only) at
// `port` (0: any free one). kNoSocket on failure, with whether the system
// has no loopback of that family at all.
Socket ListenOnLoopback(bool ipv6, int port, ListenFailure& failure);
// A blocking connection to 127.0.0.1 (or ::1) at `port`; kNoSocket when
// nothing listens there.
Socket ConnectToLoopback(bool ipv6, int port);
int LocalPort(Socket socket);
// A new connection, not blocking; kNoSocket if none is waiting.
Socket AcceptConnection(Socket listener);
// What reading gives: bytes (> 0), the end (0), nothing yet (-1) or a failure (-2).
long Receive(Socket socket, char* buffer, size_t size);
// Everything, as far as the other side takes it; never a signal.
void SendAll(Socket socket, const std::string& text);
void CloseSocket(Socket socket);
// Waits until one of `sockets` can be read (or was closed), at most
// `milliseconds`; `ready` says which. False when a signal ended the wait.
bool WaitReadable(const std::vector<Socket>& sockets, std::vector<bool>& ready, int milliseconds);

} // namespace platform
