#pragma once
// One prepared Firebird statement: input messages built from the bound
// values (the server converts them to the described types), rows decoded
// into variants, BLOB values inline where they fit and whole BLOBs where
// they do not, and a DML statement run for many rows as an EXECUTE BLOCK.
#include <memory>

#include "db/Driver.h"
#include "db/firebird/FirebirdClient.h"

namespace movrano::db::firebird_detail {

std::unique_ptr<StatementBackend> MakeFirebirdStatement(std::shared_ptr<Session> session);

}  // namespace movrano::db::firebird_detail
