// The user's proxy settings: a host the user excluded in no_proxy (or
// NO_PROXY) is reached directly, the loopback services always are, and a
// proxy that wants credentials is named as the one that refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/IDS.h"
#include "services/soap/Errors.h"
#include "support/platform/ScopedEnv.h"
#include "support/services/FakeIdentityService.h"
#include "support/services/RefusingProxy.h"
#include "support/services/ServiceTypes.h"

namespace movrano {
namespace {

using testing::ScopedEnv;
using Lines = std::vector<std::string>;

constexpr const char* kPassword = "s3cret-pa55word";

class SoapProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterServiceTypesOnce();
    for (testing::FakeIdentityService* service : {&local, &elsewhere})
      service->AddAccount({"alice", kPassword, "session-1", "account-1", "user-1"});
  }

  static std::string Login(const std::string& url) {
    return GetIDSPort(false, url)->Login("alice", kPassword, false)->SessionId;
  }
  std::string elsewhereHost() const {
    return "127.0.0.2:" + std::to_string(elsewhere.Server().Port());
  }

  testing::RefusingProxy proxy;
  // Every proxy variable cleared, then HTTP and HTTPS through the proxy.
  const ScopedEnv env{{"all_proxy", nullptr},
                      {"ALL_PROXY", nullptr},
                      {"no_proxy", nullptr},
                      {"NO_PROXY", nullptr},
                      {"HTTPS_PROXY", nullptr},
                      {"http_proxy", proxy.Url().c_str()},
                      {"https_proxy", proxy.Url().c_str()}};
  testing::FakeIdentityService local;
  // On an address of the loopback network that is no loopback name the
  // transport knows.
  testing::FakeIdentityService elsewhere{testing::LoopbackOptions{"127.0.0.2"}};
};

TEST_F(SoapProxy, AHostTheUserExcludedIsReachedDirectly) {
  for (const char* variable : {"no_proxy", "NO_PROXY"}) {
    for (const char* list :
         {"127.0.0.2", "intranet.example, 127.0.0.2", ".example,127.0.0.0/8", "*"}) {
      SCOPED_TRACE(std::string(variable) + "=" + list);
      const ScopedEnv excluded{{variable, list}};
      EXPECT_EQ(Login(elsewhere.Url()), "session-1");
    }
  }
  EXPECT_EQ(proxy.RequestLines(), Lines{});
}

TEST_F(SoapProxy, TheLoopbackServicesAreReachedDirectlyBesideTheUsersExclusions) {
  const ScopedEnv excluded{{"no_proxy", "intranet.example"}};
  for (const char* host : {"127.0.0.1", "localhost"}) {
    std::string url = local.Url();
    url.replace(url.find("127.0.0.1"), 9, host);
    EXPECT_EQ(Login(url), "session-1") << url;
  }
  EXPECT_EQ(proxy.RequestLines(), Lines{});
}

TEST_F(SoapProxy, AProxyThatWantsCredentialsIsNamedAsTheOneThatRefused) {
  const ScopedEnv excluded{{"no_proxy", "intranet.example"}};
  // HTTP goes to the proxy; HTTPS asks it for a tunnel.
  std::string https = elsewhere.Url();
  https.replace(0, 4, "https");
  for (const std::string& url : {elsewhere.Url(), https}) {
    try {
      Login(url);
      ADD_FAILURE() << "passed the proxy: " << url;
    } catch (const soap::ESOAPHTTPException& e) {
      EXPECT_EQ(e.statusCode(), 407);
      EXPECT_EQ(std::string(e.what()).rfind("The proxy refused the request: it asks for "
                                            "credentials (HTTP status 407) - URL:" +
                                                url,
                                            0),
                0u)
          << e.what();
    }
  }
  EXPECT_EQ(proxy.RequestLines(), (Lines{"POST http://" + elsewhereHost() + "/?cls=soap HTTP/1.1",
                                         "CONNECT " + elsewhereHost() + " HTTP/1.1"}));
  EXPECT_TRUE(elsewhere.Server().Requests().empty());
}

}  // namespace
}  // namespace movrano
