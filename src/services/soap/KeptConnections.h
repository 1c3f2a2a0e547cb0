#pragma once
// What the requests made on one thread keep between them, for the thread's
// life: libcurl's multi handle, in which every request of the thread runs,
// holds the open connections (one per service host, for as long as the
// service keeps it idle) and the name lookups; a share of the thread's own
// holds the TLS sessions, which a new connection to a host resumes. A run
// makes all its requests on its worker thread, and libcurl does not share
// connections between threads that run transfers at once: each thread has
// its own, and nothing is locked.
#include <curl/curl.h>

#include <memory>

namespace movrano::soap {

class KeptConnections {
 public:
  // The calling thread's, made at its first request. Throws
  // ESOAPHTTPException when libcurl cannot make them.
  static KeptConnections& OfThisThread();

  KeptConnections(const KeptConnections&) = delete;
  KeptConnections& operator=(const KeptConnections&) = delete;

  CURLM* multi() const { return multi_.get(); }
  CURLSH* share() const { return share_.get(); }

 private:
  KeptConnections();

  struct ShareCleanup {
    void operator()(CURLSH* s) const { curl_share_cleanup(s); }
  };
  struct MultiCleanup {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
  };
  // In this order: the connections close before the sessions go.
  std::unique_ptr<CURLSH, ShareCleanup> share_;
  std::unique_ptr<CURLM, MultiCleanup> multi_;
};

}  // namespace movrano::soap
