#include "services/soap/ProxyRules.h"

#include <cstdlib>

namespace movrano::soap {
namespace {

constexpr const char* kLoopback = "localhost,127.0.0.1,::1";

std::string Trimmed(const std::string& text) {
  const char* const blanks = " \t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string NoProxyHosts(const char* userList) {
  const std::string user = Trimmed(userList ? userList : "");
  // libcurl takes "*" as every host only when it is the whole list.
  if (user == "*") return user;
  return user.empty() ? kLoopback : std::string(kLoopback) + "," + user;
}

}  // namespace

std::string NoProxyHosts() {
  // libcurl's own order.
  const char* user = std::getenv("no_proxy");
  return NoProxyHosts(user ? user : std::getenv("NO_PROXY"));
}

}  // namespace movrano::soap
