#pragma once
// The floor a table copy is measured against: the destination server
// copying the rows by itself. For each step one EXECUTE BLOCK on the
// destination reads the source's select through EXECUTE STATEMENT ON
// EXTERNAL and runs the destination's statement for each row it yields;
// no row crosses to the client.
#include <string>
#include <vector>

namespace movrano::bench {

// One table's copy: the source's select, and the destination's statement
// with ":"-named parameters, one per selected column of the same name.
struct ServerCopyStep {
  std::string select;
  std::string statement;
};

struct ServerCopyResult {
  double seconds = 0;               // from the first step to the commit
  std::vector<double> stepSeconds;  // each step's
};

// Runs the steps in order in one destination transaction and commits.
ServerCopyResult ServerCopySteps(const std::string& sourcePath, const std::string& destPath,
                                 const std::vector<ServerCopyStep>& steps);

}  // namespace movrano::bench
