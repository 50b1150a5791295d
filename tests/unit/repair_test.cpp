#include "fake_repair_system.h"
#include "support/jobs.h"
#include "tools/repair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using testfake::settle;
using tools::repair::Out;

TEST(RepairTable, ThreeToolsWithTheirCommandLines) {
    const tools::RepairTable& table = tools::repairTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(std::wstring(table[0].command), L"sfc.exe /scannow");
    EXPECT_EQ(std::wstring(table[1].command), L"DISM.exe /Online /Cleanup-Image /ScanHealth");
    EXPECT_EQ(std::wstring(table[2].command), L"DISM.exe /Online /Cleanup-Image /RestoreHealth");
    EXPECT_STREQ(table[0].titleEn, "System File Checker (sfc /scannow)");
    EXPECT_STREQ(table[0].titleFr, "V\xC3\xA9rificateur de fichiers syst\xC3\xA8me (sfc /scannow)");
    EXPECT_STREQ(table[1].titleEn, "DISM health scan");
    EXPECT_STREQ(table[2].titleFr, "DISM restauration de la sant\xC3\xA9");
    EXPECT_STREQ(table[2].descriptionEn, "Repairs the component store (needs internet)");
    EXPECT_STREQ(table[1].descriptionFr, "V\xC3\xA9rifie le magasin de composants");
    EXPECT_EQ(tools::repairLimitMs, 2400000u);
    const struct {
        int tool;
        int clamped;
    } cases[] = {{-2, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {99, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(&tools::repairTool(c.tool), &table[static_cast<std::size_t>(c.clamped)]) << c.tool;
}

class RepairModelTest : public ::testing::Test {
protected:
    ~RepairModelTest() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    testfake::RepairSystem system;
    jobs::JobService service;
    tools::RepairModel model{system, service};
};

TEST_F(RepairModelTest, OneToolRunsAtATimeAndItsResultIsCollectedOnce) {
    system.setToolOk(1, false);
    system.hold();
    EXPECT_EQ(model.lastTool(), -1);
    ASSERT_TRUE(model.startRepair(1));
    EXPECT_TRUE(model.repairRunning());
    EXPECT_EQ(model.lastTool(), 1);
    // The other tools, and the same one, wait for it.
    EXPECT_FALSE(model.startRepair(0));
    EXPECT_FALSE(model.startRepair(2));
    EXPECT_FALSE(model.startRepair(1));
    EXPECT_EQ(model.pollRepair(), std::nullopt);
    EXPECT_EQ(model.lastTool(), 1);
    system.release();
    EXPECT_EQ(settle(model), (std::vector<Out>{{1, false}}));
    EXPECT_FALSE(model.repairRunning());
    EXPECT_EQ(model.pollRepair(), std::nullopt);

    // Then another one, which finishes cleanly.
    ASSERT_TRUE(model.startRepair(0));
    EXPECT_EQ(settle(model), (std::vector<Out>{{0, true}}));
    EXPECT_EQ(system.runs(), (std::vector<int>{1, 0}));
    EXPECT_EQ(model.lastTool(), 0);
}

TEST_F(RepairModelTest, NumbersOutsideTheTableStartNothing) {
    EXPECT_FALSE(model.startRepair(-1));
    EXPECT_FALSE(model.startRepair(3));
    EXPECT_FALSE(model.repairRunning());
    EXPECT_EQ(model.lastTool(), -1);
    EXPECT_TRUE(settle(model).empty());
    EXPECT_TRUE(system.runs().empty());
}

TEST_F(RepairModelTest, ElevationIsAskedOnceOnAJob) {
    system.setElevated(false);
    EXPECT_FALSE(model.elevationKnown());
    EXPECT_TRUE(model.elevated()); // no note before the answer
    model.loadOnce();
    model.loadOnce();
    settle(model);
    EXPECT_TRUE(model.elevationKnown());
    EXPECT_FALSE(model.elevated());
    model.loadOnce();
    settle(model);
    EXPECT_EQ(system.elevationQueries(), 1);
}

TEST(RepairModelShutdown, AToolRefusedAtShutdownCountsAsNotOk) {
    testfake::RepairSystem system;
    jobs::JobService service;
    service.shutdown(std::chrono::milliseconds(1000));
    tools::RepairModel model(system, service);
    ASSERT_TRUE(model.startRepair(2));
    EXPECT_EQ(settle(model), (std::vector<Out>{{2, false}}));
    EXPECT_TRUE(system.runs().empty());
}

} // namespace
