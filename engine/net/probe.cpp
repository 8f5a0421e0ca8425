#include "engine/net/probe.hpp"

namespace engine {

bool tcpProbe(const std::string&, int, int) { return false; }

}  // namespace engine
