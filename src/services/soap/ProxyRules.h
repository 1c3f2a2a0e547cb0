#pragma once
// Which hosts a request reaches without the user's proxy: the loopback
// names and addresses always, and the hosts the user's no_proxy (or, when
// that is not set, NO_PROXY) lists, which libcurl would honour by itself
// were no list of ours given. A user's "*" alone leaves every host without
// the proxy. The proxies themselves libcurl takes from the environment
// (http_proxy, https_proxy, all_proxy).
#include <string>

namespace movrano::soap {

// The list for libcurl's no-proxy option, read from the environment.
std::string NoProxyHosts();

}  // namespace movrano::soap
