// testfake::CleanerSystem is a cleaner::System for the pages that only start the cleaner: it
// counts the scans and cleanings it is asked for and hands back no job (a scan then finds nothing
// once its minimum time has passed).
#pragma once

#include "cleaner/cleaner.h"
#include "support/jobs.h"

namespace testfake {

class CleanerSystem final : public cleaner::System {
public:
    jobs::Job<cleaner::ScanReport> startScanJob(cleaner::Selection) override {
        ++scans;
        return {};
    }
    jobs::Job<double> startCleanJob(cleaner::Selection) override {
        ++cleans;
        return {};
    }
    void recordFreed(double) override {}

    int scans = 0;
    int cleans = 0;
};

} // namespace testfake
