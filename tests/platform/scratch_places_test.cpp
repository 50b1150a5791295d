// Every platform test process: the process-wide backup store also restores the tests' scratch
// keys (scratch_places.h), before the first test runs.
#include "scratch_places.h"

#include "registry/backup_store.h"

#include <gtest/gtest.h>

namespace {

class ScratchPlaces : public ::testing::Environment {
public:
    // Not through backupStore(): that would fix the data folder before a test chooses its own.
    void SetUp() override { setBackupPlaceCheck(&scratchplaces::isScratchOrWritten); }
};

::testing::Environment* const scratchPlaces = ::testing::AddGlobalTestEnvironment(new ScratchPlaces);

} // namespace
