/*
 * Turns the client's exceptions into EDatabaseError and frees statements according to the
 * session's attachment state.
 */
#include "db/firebird/FirebirdClient.h"

#include <string>

#include "platform/Text.h"

namespace movrano::db::firebird_detail {

// Flattens the formatted status to one line. errors[1] is the first error code of the status
// vector, and the SQL code is derived from the whole vector.
[[noreturn]] void ThrowDbError(const FbException& e) {
  char buffer[2048];
  Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, e.getStatus());
  std::string text = buffer;
  for (auto& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const ISC_STATUS* errors = e.getStatus()->getErrors();
  throw EDatabaseError(TrimRight(text), static_cast<int>(isc_sqlcode(errors)),
                       static_cast<long>(errors[1]));
}

// While attached the statement is freed on the server, and a failed free falls back to releasing
// only the local reference; once detached, release is the only call made.
void FreeStatement(const Session& session, IStatement*& statement) {
  if (!statement) return;
  if (session.attached()) {
    Status st;
    try {
      statement->free(&st);
    } catch (const FbException&) {
      statement->release();
    }
  } else {
    statement->release();
  }
  statement = nullptr;
}

}  // namespace movrano::db::firebird_detail
