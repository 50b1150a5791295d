// The settings watch's Windows side: its save writes the copy it is given, as the storage layer's
// save of the same values would, whatever the live settings hold meanwhile.
#include "storage/settings.h"
#include "ui/settings_system.h"

#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SettingsSystemSave, WritesTheGivenCopyAsTheStorageSaveWould) {
    testsupport::TempFolder temp(L"varnhold_sss_");
    const Settings before = settings();
    Settings copy;
    copy.particles = false;
    copy.sweep = false;
    copy.particleCount = 150;
    copy.particleSpeed = 1.25f;
    copy.notifications = false;
    copy.eco = true;
    copy.dryRun = true;
    copy.channel = 1;
    copy.firstRun = false;

    // The storage layer's save of the live values, then the watch's save of the same values as a
    // copy while the live ones say something else.
    settings() = copy;
    const std::wstring byStorage = temp.file(L"storage.ini");
    ASSERT_TRUE(saveSettingsTo(byStorage, 2, 4));
    settings() = Settings{};
    const std::wstring byWatch = temp.file(L"watch.ini");
    settingsui::WindowsSystem system(byWatch);
    ASSERT_TRUE(system.saveSettings(SettingsFile{copy, 2, 4}));
    settings() = before;

    const std::string written = testsupport::readFile(byWatch);
    EXPECT_NE(written.find("count=150"), std::string::npos) << written;
    EXPECT_EQ(written, testsupport::readFile(byStorage));

    // A folder that does not exist: false, nothing made.
    settingsui::WindowsSystem nowhere(temp.file(L"no such folder\\settings.ini"));
    EXPECT_FALSE(nowhere.saveSettings(SettingsFile{copy, 0, 0}));
}

} // namespace
