#pragma once
// An HTTPS identity the benchmark makes for itself: a key and a
// self-signed certificate for 127.0.0.1, written as PEM files, and a view
// of the file system for this process alone in which the system's CA
// bundle is that bundle plus this certificate, so that every TLS client of
// the process trusts the service and nothing changes for anyone else.
// Needs root; make it before the process starts a thread.
#include <string>

#include "support/platform/TempDir.h"

namespace movrano::bench {

class PrivateTrust {
 public:
  PrivateTrust();  // throws std::runtime_error with the reason
  ~PrivateTrust();
  PrivateTrust(const PrivateTrust&) = delete;
  PrivateTrust& operator=(const PrivateTrust&) = delete;

  std::string certificateFile() const { return dir_.folder() + "cert.pem"; }
  std::string privateKeyFile() const { return dir_.folder() + "key.pem"; }

 private:
  testing::TempDir dir_;
};

}  // namespace movrano::bench
