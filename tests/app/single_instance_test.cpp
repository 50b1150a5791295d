#include "app/single_instance.h"

#include <gtest/gtest.h>

namespace {

using instance::Claim;
using instance::classifyMutexCreate;

TEST(SingleInstance, MutexCreateResultsTable) {
    struct Case {
        bool gotHandle;
        unsigned long error;
        Claim expected;
    };
    const Case cases[] = {
        {true, 0, Claim::First},
        {true, instance::kErrorAlreadyExists, Claim::Another},
        // Held by an elevated instance: no handle, access denied.
        {false, instance::kErrorAccessDenied, Claim::Another},
        // Any other failure leaves nothing to find: the program runs without the guard.
        {false, 0, Claim::Unguarded},
        {false, 8 /* ERROR_NOT_ENOUGH_MEMORY */, Claim::Unguarded},
        {false, 6 /* ERROR_INVALID_HANDLE: the name is taken by another kind of object */, Claim::Unguarded},
        // A handle with a stale error code from an earlier call is still ours.
        {true, instance::kErrorAccessDenied, Claim::First},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyMutexCreate(c.gotHandle, c.error), c.expected)
            << "handle " << c.gotHandle << " error " << c.error;
}

} // namespace
