#include "PrivateTrust.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace movrano::bench {
namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("Private trust: " + what);
}

// The certificate is both subject and issuer, since it signs itself; with no config database, the
// value string is parsed as given.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) Fail("extension");
  X509_EXTENSION_free(ext);
}

std::unique_ptr<X509, CertFree> SelfSigned(EVP_PKEY* key) {
  std::unique_ptr<X509, CertFree> cert(X509_new());
  // Version 2 is X.509 v3, the only version that carries the extensions added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago until a week ahead, so a small clock difference does not reject it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
  if (!X509_sign(cert.get(), key, EVP_sha256())) Fail("sign");
  return cert;
}

template <class Write>
void WritePem(const std::string& path, Write write) {
  // "w" truncates any earlier file; FileClose closes it on return and when Fail throws.
  std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "w"));
  if (!file || !write(file.get())) Fail("write " + path);
}

}  // namespace

PrivateTrust::PrivateTrust() {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  if (!key) Fail("make a key");
  const auto cert = SelfSigned(key.get());
  WritePem(privateKeyFile(), [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  WritePem(certificateFile(), [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });

  // The system's bundle as it is (its size is what a client loads), then ours.
  std::ostringstream bundle;
  // Both files are read before the mount, so the system bundle's own contents come first.
  bundle << std::ifstream(kSystemBundle).rdbuf() << std::ifstream(certificateFile()).rdbuf();
  const std::string bundleFile = dir_.write("bundle.pem", bundle.str()).string();
  // unshare gives this process its own mount table, and marking "/" recursively private keeps the
  // bind mount from spreading to other namespaces; all three calls need root.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(bundleFile.c_str(), kSystemBundle, nullptr, MS_BIND, nullptr) != 0)
    Fail(std::string("a CA bundle for this process: ") + std::strerror(errno));
}

PrivateTrust::~PrivateTrust() {
  ::umount2(kSystemBundle, MNT_DETACH);  // so that the folder can go
}

}  // namespace movrano::bench
