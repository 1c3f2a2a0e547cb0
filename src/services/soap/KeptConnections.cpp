#include "services/soap/KeptConnections.h"

#include "services/soap/Errors.h"

namespace movrano::soap {
namespace {

// A run talks to two services; room for a few more (another endpoint, a
// proxy) before the oldest idle connection is closed.
constexpr long kMostKept = 8;

}  // namespace

KeptConnections& KeptConnections::OfThisThread() {
  thread_local KeptConnections kept;
  return kept;
}

KeptConnections::KeptConnections() : share_(curl_share_init()), multi_(curl_multi_init()) {
  if (!share_ || !multi_ ||
      curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
      curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, kMostKept) != CURLM_OK)
    throw ESOAPHTTPException("libcurl cannot keep connections");
}

}  // namespace movrano::soap
