#pragma once
// The migration benchmark's vault: 5,000 folders and 5,000 data folders in
// realistic trees and the rows below them (about 120,000 in all), the
// files its data file rows name, and a few values over 32 KB.
#include <string>

#include "support/vaults/SampleVault.h"

namespace movrano::bench {

// Where the values over 32 KB go.
enum class LongValues {
  // Into columns that are NULL elsewhere: revision comments and file previews.
  Apart,
  // Among the short descriptions that every revision has.
  AmongShort,
};

void FillGeneratedVault(const testing::SampleVault& vault, int folders, LongValues longValues);

// Rows the Solo Vault plan's source statements yield.
long PlanRows(const testing::SampleVault& vault);

}  // namespace movrano::bench
