#pragma once
// Can a host be reached at all? A synchronous TCP connection attempt.

#include <string>

namespace engine {

/// Opens a TCP connection to `host`:`port` and closes it at once; sends nothing. Blocks the
/// caller for at most about `timeoutMs` milliseconds (plus name resolution). True when the
/// connection was accepted.
bool tcpProbe(const std::string& host, int port, int timeoutMs = 1500);

}  // namespace engine
