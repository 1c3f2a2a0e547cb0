#pragma once
// The IPv4 loopback address with a port, as the tests' servers and relays
// bind and connect to it (port 0: any free one).
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace movrano::testing {

inline sockaddr_in LoopbackAddress(uint16_t port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace movrano::testing
