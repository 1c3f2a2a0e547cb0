// The connections the transport keeps: a thread's requests to a service go
// over one connection, whatever client objects make them; a connection the
// service closed costs a new connect and nothing more; and a cancel reaches
// a request whose name lookup gets no answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/IDS.h"
#include "services/SoapHelpers.h"
#include "services/soap/Cancellation.h"
#include "services/soap/Errors.h"
#include "support/platform/ScopedEnv.h"
#include "support/platform/Waits.h"
#include "support/services/FakeIdentityService.h"
#include "support/services/ServiceTypes.h"
#include "support/services/SilentResolver.h"

namespace movrano {
namespace {

using namespace std::chrono_literals;
using testing::Failure;
using testing::WaitUntil;

constexpr const char* kPassword = "s3cret-pa55word";

class SoapConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterServiceTypesOnce();
    ids.AddAccount({"alice", kPassword, "session-1", "account-1", "user-1"});
  }

  // A new client object for each call, as the catalog copies make them.
  std::string Login() {
    return GetIDSPort(false, ids.Url())->Login("alice", kPassword, false)->SessionId;
  }

  testing::FakeIdentityService ids;
};

TEST_F(SoapConnection, AThreadsRequestsToAServiceGoOverOneConnection) {
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(Login(), "session-1");
  // An error status and a fault leave the connection usable too.
  ids.Server().FailNext("Login", Failure::Raw(500, "<html>busy</html>"));
  EXPECT_THROW(Login(), soap::ESOAPHTTPException);
  ids.Server().FailNext("Login", Failure::Fault("Account locked"));
  EXPECT_THROW(Login(), soap::ERemotableException);
  EXPECT_EQ(Login(), "session-1");
  EXPECT_EQ(ids.Server().CountOf("Login"), 8u);
  EXPECT_EQ(ids.Server().ConnectionsTaken(), 1u);
}

TEST_F(SoapConnection, ThreadsThatCallAtOnceEachKeepTheirOwnConnection) {
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i)
        answered += Login() == "session-1";
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(answered, 40);
  EXPECT_EQ(ids.Server().CountOf("Login"), 40u);
  EXPECT_EQ(ids.Server().ConnectionsTaken(), 4u);
}

TEST_F(SoapConnection, AConnectionTheServiceClosedWhileIdleCostsANewConnectAndNothingElse) {
  ASSERT_EQ(Login(), "session-1");
  ids.Server().DropConnections();
  EXPECT_EQ(Login(), "session-1");
  EXPECT_EQ(ids.Server().CountOf("Login"), 2u);  // none lost, none sent twice
  EXPECT_EQ(ids.Server().ConnectionsTaken(), 2u);
}

TEST_F(SoapConnection, ARequestOnAConnectionClosedBeforeAnyAnswerGoesAgainOnANewOne) {
  // The service closed the kept connection as the request arrived.
  ASSERT_EQ(Login(), "session-1");
  ids.Server().FailNext("Login", Failure::Drop());
  EXPECT_EQ(Login(), "session-1");
  EXPECT_EQ(ids.Server().CountOf("Login"), 3u);
  EXPECT_EQ(ids.Server().ConnectionsTaken(), 2u);
}

TEST_F(SoapConnection, ARequestWhoseAnswerHadBegunIsNotSentAgain) {
  ASSERT_EQ(Login(), "session-1");
  ids.Server().FailNext("Login", Failure::StallHalfWay(1ms));
  EXPECT_THROW(Login(), soap::ESOAPHTTPException);
  EXPECT_EQ(ids.Server().CountOf("Login"), 2u);
  EXPECT_EQ(Login(), "session-1");
}

TEST_F(SoapConnection, ARequestOnAKeptConnectionRunsUnderItsOwnTimeOut) {
  auto client = std::make_shared<soap::HTTPRIO>();
  const auto port = GetIDSPort(false, ids.Url(), client);
  client->HTTPWebNode().OnBeforePost = nullptr;  // a short receive time-out in place of its own
  TSoapOptionSetter::Create(*client)->SoapReceiveTimeoutMS = 300;
  ASSERT_EQ(port->Login("alice", kPassword, false)->SessionId, "session-1");
  ids.Server().FailNext("Login", Failure::Stall(60s));
  try {
    port->Login("alice", kPassword, false);
    ADD_FAILURE() << "no time-out";
  } catch (const soap::ESOAPHTTPException& e) {
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ids.Server().ConnectionsTaken(), 1u);  // it waited on the kept one
  ids.Server().Stop();                             // releases the stalled answer
}

struct Cancelled : std::runtime_error {
  Cancelled() : std::runtime_error("cancelled") {}
};

TEST(NameLookupAsRoot, ACancelEndsACallWhoseNameLookupGetsNoAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  testing::RegisterServiceTypesOnce();
  // The name goes to the resolver, not to a proxy.
  const testing::ScopedEnv direct{
      {"http_proxy", nullptr}, {"all_proxy", nullptr}, {"ALL_PROXY", nullptr}};
  std::atomic<bool> cancelled{false}, ended{false};
  std::string outcome;
  // The resolver's view of the network is the calling thread's, and that
  // thread cannot go back: a thread of its own.
  std::thread call([&] {
    try {
      const testing::SilentResolver resolver;
      const soap::CancellationScope scope([&] {
        if (resolver.Queries() > 0) {
          cancelled = true;
          throw Cancelled();
        }
      });
      GetIDSPort(false, "http://ids.never-answers.test/?cls=soap")
          ->Login("alice", kPassword, false);
      outcome = "answered";
    } catch (const Cancelled&) {
      outcome = "cancelled";
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    ended = true;
  });
  WaitUntil([&] { return cancelled || ended; }, "the name lookup to reach the silent resolver");
  WaitUntil([&] { return ended.load(); },
            "the call to end once cancelled in its name lookup, which waits 30 s for an answer",
            10s);
  call.join();
  EXPECT_EQ(outcome, "cancelled");
}

}  // namespace
}  // namespace movrano
