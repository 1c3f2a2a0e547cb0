/*
 * Opens, creates and drops Firebird databases, and serves a connection backend over a Session.
 * OpenFirebird builds a parameter buffer once and retries attachDatabase in short attempts. The
 * attachment then goes into a Session that the FirebirdConnection and each statement it makes
 * share through shared_ptr, so transactions, cancels and the detach all pass through that one
 * object. Creating and dropping attach, act and finish within a single guarded call.
 */
#include "db/firebird/FirebirdDriver.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "db/Cancellation.h"
#include "db/firebird/FirebirdClient.h"
#include "db/firebird/FirebirdStatement.h"

namespace movrano::db {

namespace {

using namespace firebird_detail;

// A server that takes the connection but never answers its handshake holds
// the client for the whole connect time-out, which no cancel can shorten:
// short attempts, repeated for as long as the client's own time-out, let a
// cancel end the connect within seconds.
constexpr std::chrono::seconds kHandshakeAttempt{3};
constexpr std::chrono::seconds kHandshakePatience{180};
constexpr std::chrono::milliseconds kClockSlack{200};

// Host "db", port 3050 and database "/data/x.fdb" give "db/3050:/data/x.fdb". A port of 0 or less
// is left out, and an empty host leaves the database name as given.
std::string AttachName(const ConnectionParams& p) {
  if (p.host.empty()) return p.database;
  std::string name = p.host;
  if (p.port > 0) name += "/" + std::to_string(p.port);
  return name + ":" + p.database;
}

// A pageSize above zero is given only when creating, and it also makes UTF8 the new database's
// default character set. A zero timeout leaves the client's own.
std::vector<unsigned char> BuildDpb(const ConnectionParams& p, int pageSize,
                                    int connectTimeoutSeconds = 0) {
  Status st;
  return Guarded([&] {
    IXpbBuilder* dpb =
        Master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    // The guard disposes of the builder also when an insert throws inside Guarded.
    std::unique_ptr<IXpbBuilder, void (*)(IXpbBuilder*)> guard(
        dpb, [](IXpbBuilder* b) { b->dispose(); });
    dpb->insertString(&st, isc_dpb_user_name, p.user.c_str());
    dpb->insertString(&st, isc_dpb_password, p.password.c_str());
    if (connectTimeoutSeconds > 0)
      dpb->insertInt(&st, isc_dpb_connect_timeout, connectTimeoutSeconds);
    if (!p.clientCodePage.empty()) {
      dpb->insertString(&st, isc_dpb_lc_ctype, p.clientCodePage.c_str());
    }
    if (pageSize > 0) {
      dpb->insertInt(&st, isc_dpb_page_size, pageSize);
      dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
    }
    const unsigned char* buffer = dpb->getBuffer(&st);
    // The buffer belongs to the builder, so it is copied before the guard disposes of it; the copy
    // is reused on every connect attempt.
    return std::vector<unsigned char>(buffer, buffer + dpb->getBufferLength(&st));
  });
}

class FirebirdConnection : public ConnectionBackend {
 public:
  explicit FirebirdConnection(std::shared_ptr<Session> session) : session_(std::move(session)) {}
  // Session::detach returns at once when already detached, so close() followed by destruction
  // detaches only once.
  ~FirebirdConnection() override { session_->detach(); }

  void begin(TransactionKind kind) override {
    // A session has one transaction, so a second begin fails instead of nesting.
    if (session_->hasTransaction()) throw EDatabaseError("A transaction is already active");
    session_->begin(kind == TransactionKind::ReadOnlySnapshot);
  }
  void commit() override { session_->commit(false); }
  void commitRetaining() override { session_->commit(true); }
  void rollback() override { session_->rollback(); }
  bool hasTransaction() const override { return session_->hasTransaction(); }
  void close() override { session_->detach(); }
  void cancelOperation() override { session_->cancel(fb_cancel_raise); }
  void abortOperation() override { session_->cancel(fb_cancel_abort); }

  std::unique_ptr<StatementBackend> makeStatement() override {
    return MakeFirebirdStatement(session_);
  }

  // Lists user tables only: a system flag of 0 or NULL, and no view BLR, which leaves views out.
  // trim drops the CHAR padding of relation names, and the order is by relation id.
  std::vector<std::string> tableNames() override {
    const std::unique_ptr<StatementBackend> statement = MakeFirebirdStatement(session_);
    statement->prepare(
        "select trim(rdb$relation_name) from rdb$relations "
        "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null "
        "order by rdb$relation_id");
    statement->execute();
    std::vector<std::string> names;
    std::vector<Variant> row;
    while (statement->fetch(row))
      names.push_back(row[0].toString());
    return names;
  }

 private:
  std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<ConnectionBackend> OpenFirebird(const ConnectionParams& params) {
  using Clock = std::chrono::steady_clock;
  const std::vector<unsigned char> dpb =
      BuildDpb(params, 0, static_cast<int>(kHandshakeAttempt.count()));
  // Reads the calling thread's cancel binding once; between attempts it decides whether to try
  // again.
  const CancelBinding binding = StatementCancelScope::Current();
  const Clock::time_point start = Clock::now();
  for (;;) {
    // Each attempt is timed on its own, so a quick refusal can be told apart from a handshake that
    // timed out.
    const Clock::time_point attempt = Clock::now();
    try {
      Status st;
      IAttachment* attachment = Guarded([&] {
        return Dispatcher()->attachDatabase(&st, AttachName(params).c_str(),
                                            static_cast<unsigned>(dpb.size()), dpb.data());
      });
      // The session keeps clientCodePage as the attachment's character set, empty when none was
      // named.
      return std::make_unique<FirebirdConnection>(
          std::make_shared<Session>(attachment, params.clientCodePage));
    } catch (const EDatabaseError& e) {
      // A refusal comes at once; only a handshake that was never answered
      // is tried again, until the client's usual patience is spent.
      const bool unanswered = e.errorCode() == isc_connect_reject &&
                              Clock::now() - attempt >= kHandshakeAttempt - kClockSlack;
      const bool cancelled = binding.canceller && binding.canceller->cancelled();
      // The bare throw rethrows the same EDatabaseError. Unanswered attempts go on until 180 s
      // have passed since the first one.
      if (!unanswered || cancelled || Clock::now() - start >= kHandshakePatience) throw;
    }
  }
}

// Attaches through a creating call with the page size and character set from the parameter buffer,
// and detaches at once; failures of either call come out of Guarded.
void CreateFirebirdDatabase(const ConnectionParams& params, int pageSize) {
  const std::vector<unsigned char> dpb = BuildDpb(params, pageSize);
  Status st;
  Guarded([&] {
    IAttachment* a = Dispatcher()->createDatabase(&st, AttachName(params).c_str(),
                                                  static_cast<unsigned>(dpb.size()), dpb.data());
    a->detach(&st);
  });
}

// Attaches with the same parameters, minus a connect timeout, and drops the database through that
// attachment.
void DropFirebirdDatabase(const ConnectionParams& params) {
  const std::vector<unsigned char> dpb = BuildDpb(params, 0);
  Status st;
  Guarded([&] {
    IAttachment* a = Dispatcher()->attachDatabase(&st, AttachName(params).c_str(),
                                                  static_cast<unsigned>(dpb.size()), dpb.data());
    a->dropDatabase(&st);
  });
}

}  // namespace movrano::db
