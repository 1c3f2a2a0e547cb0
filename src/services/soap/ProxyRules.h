#pragma once
// Which hosts a request reaches without the user's proxy: the loopback
// names and addresses always, and the hosts the user's no_proxy (or, when
// that is not set, NO_PROXY) lists, which libcurl would honour by itself
// were its list not given. The proxies themselves libcurl takes from the
// environment (http_proxy, https_proxy, all_proxy).
#include <string>

namespace movrano::soap {

// The list for libcurl's no-proxy option, given the user's list (may be
// null). A user's "*" alone leaves every host without the proxy.
std::string NoProxyHosts(const char* userList);

// The same, with the user's list from the environment.
std::string NoProxyHosts();

}  // namespace movrano::soap
