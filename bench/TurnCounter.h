#pragma once
// Counts the network turns of this process's connections: each time a
// socket sends after it has received (or sends first), its client waits
// for an answer once more. The database client's socket calls pass
// through here, so the count costs no time of its own.
#include <cstddef>

namespace movrano::bench {

size_t TurnsSoFar();

}  // namespace movrano::bench
