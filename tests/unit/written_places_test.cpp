#include "tweaks/written_places.h"

#include "network/network_commands.h"
#include "registry/backup_format.h"
#include "tweaks/catalogue.h"
#include "registry/reg_text.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* line; // a backup.dat line without its line feed
    bool restorable;
};

const char kGuid[] = "{4D36E972-E325-11ce-BFC1-08002BE10318}";
const std::string kInterfaces = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
const std::string kClassic = "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";
const std::string kHive = "S-1-5-21-1111-2222-3333-1001";

bool restorable(const std::string& line) {
    const auto record = backup::parseLine(line);
    EXPECT_TRUE(record.has_value()) << line;
    return record && writtenplaces::isRestorable(*record);
}

TEST(WrittenPlaces, HostileLinesAreRefused) {
    const std::vector<std::string> hostile = {
        // A Run value of the machine: would start a program for every user.
        "M|SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|Evil|1|43003a005c0065002e00650078006500000000",
        // A service key, by a value under it and by a created-key line.
        "M|SYSTEM\\CurrentControlSet\\Services\\Evil|ImagePath|2|43003a005c0065002e006500780065000000",
        "M|SYSTEM\\CurrentControlSet\\Services\\Evil||-1||key",
        // Another user's hive, a value no tweak writes there.
        "H|" + kHive + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|Evil|1|41000000",
        // Launch at start-up is the running account's own: never another user's.
        "H|" + kHive + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|Varnhold|1|41000000",
        // The deletion of an unrelated machine value.
        "M|SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion|ProductName|-1|",
        // The current user's Run key beside the program's own value.
        "U|Software\\Microsoft\\Windows\\CurrentVersion\\Run|Evil|1|41000000",
        // Written keys with another value name, under the other root, one level too deep or
        // spelled with an empty level.
        "U|Control Panel\\Desktop|MenuShowDelayX|1|300000",
        "M|Control Panel\\Desktop|MenuShowDelay|1|300000",
        "U|SOFTWARE\\Microsoft\\Windows "
        "NT\\CurrentVersion\\Multimedia\\SystemProfile|SystemResponsiveness|4|00000000",
        "U|Control Panel\\Desktop\\Evil|MenuShowDelay|1|300000",
        "U|Control Panel\\\\Desktop|MenuShowDelay|1|300000",
        "U|\\Control Panel\\Desktop|MenuShowDelay|1|300000",
        // The interface level stands for a braced GUID only, and only at that level.
        "M|" + kInterfaces + "eth0|TcpNoDelay|4|01000000",
        "M|" + kInterfaces + kGuid + "\\Deeper|TcpNoDelay|4|01000000",
        "M|" + kInterfaces + kGuid + "|ImagePath|2|41000000",
        // Created keys that are no level of a written key.
        "M|SOFTWARE\\Evil||-1||key",
        "U|Software\\Evil||-1||key",
        "M|" + kInterfaces + kGuid + "\\Deeper||-1||key",
        // Hives the program never writes, and a hive line without a key in it.
        "H|S-1-5-18\\Control Panel\\Desktop|MenuShowDelay|1|300000",
        "H|.DEFAULT\\Control Panel\\Desktop|MenuShowDelay|1|300000",
        "H|" + kHive + "_Classes\\Control Panel\\Desktop|MenuShowDelay|1|300000",
        "H|" + kHive + "||-1||key",
        "H|" + kHive + "\\|MenuShowDelay|1|300000",
        // Machine places are not per-user places.
        "H|" + kHive +
            "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile|"
            "SystemResponsiveness|4|00000000",
        "H|" + kHive + "\\SYSTEM\\CurrentControlSet\\Control|SvcHostSplitThresholdInKB|4|00000000",
    };
    for (const std::string& line : hostile) EXPECT_FALSE(restorable(line)) << line;
}

TEST(WrittenPlaces, RecordsOfEveryKindTheProgramMakesAreAccepted) {
    const std::vector<std::string> legit = {
        // A tweak's per-user value (letter case ignored) and a machine value.
        "U|Control Panel\\Desktop|MenuShowDelay|1|340030003000",
        "U|control panel\\DESKTOP|menushowdelay|-1|",
        "M|SOFTWARE\\Microsoft\\Windows "
        "NT\\CurrentVersion\\Multimedia\\SystemProfile|SystemResponsiveness|4|14000000",
        "M|SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR|AllowGameDVR|-1|",
        // A key whose off state deletes it: every value it held, the default one too.
        "U|" + kClassic + "\\InprocServer32||1|0000",
        "U|" + kClassic + "\\InprocServer32|ThreadingModel|1|41000000",
        // Network tweaks, the per-interface key of any adapter included.
        "M|SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters|TcpAckFrequency|4|02000000",
        "M|" + kInterfaces + kGuid + "|TcpNoDelay|-1|",
        "M|" + kInterfaces + "{00000000-1111-2222-3333-444455556666}|TcpAckFrequency|4|02000000",
        // The RAM profile in both control sets.
        "M|SYSTEM\\CurrentControlSet\\Control|SvcHostSplitThresholdInKB|4|00003800",
        "M|SYSTEM\\ControlSet001\\Control|SvcHostSplitThresholdInKB|-1|",
        // Launch at start-up.
        "U|Software\\Microsoft\\Windows\\CurrentVersion\\Run|Varnhold|-1|",
        // Created keys: a written key and the levels above it.
        "U|" + kClassic + "\\InprocServer32||-1||key",
        "U|" + kClassic + "||-1||key",
        "M|" + kInterfaces + kGuid + "||-1||key",
        "M|SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR||-1||key",
        // Other users' hives: the same per-user places, and the default user hive's mount name.
        "H|" + kHive + "\\Control Panel\\Desktop|MenuShowDelay|1|340030003000",
        "H|varnhold.defaultuser\\Control Panel\\Desktop|MenuShowDelay|-1|",
        "H|" + kHive + "\\" + kClassic + "\\InprocServer32||1|0000",
        "H|" + kHive + "\\" + kClassic + "||-1||key",
    };
    for (const std::string& line : legit) EXPECT_TRUE(restorable(line)) << line;
}

std::u16string u16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Walked apart from the module: every value a row writes or its payloads name must be
// restorable, or the restore would leave a tweak's original behind.
TEST(WrittenPlaces, EveryWriteOfEveryRowIsAPlace) {
    int checked = 0;
    const auto rootOf = [](RegRoot root) {
        return root == RegRoot::LocalMachine ? backup::Root::LocalMachine : backup::Root::CurrentUser;
    };
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < maxTweaksPerCategory; ++i) {
            const tweaktable::TweakAction* action = tweaktable::tweakAction(c, i);
            ASSERT_NE(action, nullptr);
            for (int v = 0; v < action->valueCount; ++v) {
                const auto& write = action->values[v];
                EXPECT_TRUE(writtenplaces::isWrittenValue(rootOf(write.root), write.subKey, write.valueName))
                    << c << "/" << i;
                EXPECT_TRUE(writtenplaces::isWrittenKey(rootOf(write.root), write.subKey)) << c << "/" << i;
                ++checked;
            }
            for (const bool on : {true, false}) {
                const char* payload = regPayload(c, i, on);
                if (payload == nullptr) continue;
                for (const auto& value : regtext::namedValues(payload)) {
                    const auto root =
                        value.localMachine ? backup::Root::LocalMachine : backup::Root::CurrentUser;
                    EXPECT_TRUE(writtenplaces::isWrittenValue(root, u16(value.subKey), u16(value.valueName)))
                        << c << "/" << i << " " << value.subKey << " " << value.valueName;
                    ++checked;
                }
            }
        }
    }
    for (int n = 0; n < networkTweakCount; ++n) {
        const NetworkTweakDef* def = networkTweakDef(n);
        ASSERT_NE(def, nullptr);
        for (int v = 0; v < def->valueCount; ++v) {
            EXPECT_TRUE(writtenplaces::isWrittenValue(backup::Root::LocalMachine, def->values[v].subKey,
                                                      def->values[v].valueName));
            ++checked;
        }
    }
    EXPECT_GT(checked, 56);
}

TEST(WrittenPlaces, NamesForTheHistoryLog) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"M|SOFTWARE\\Run|Evil|1|41000000", "HKLM\\SOFTWARE\\Run : Evil"},
        {"U|Control Panel\\Desktop||-1|", "HKCU\\Control Panel\\Desktop : (default)"},
        {"H|S-1-5-21-1\\Software\\X|v|4|01000000", "HKU\\S-1-5-21-1\\Software\\X : v"},
        {"M|SYSTEM\\CurrentControlSet\\Services\\Evil||-1||key",
         "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Evil (key)"},
        // A carriage return or another control character never starts a line of its own.
        {"M|SOFTWARE\\A\r[2026-01-01 00:00:00] forged|v\x1b|4|01000000",
         "HKLM\\SOFTWARE\\A?[2026-01-01 00:00:00] forged : v?"},
        {"U|Software\\\xc3\xa9t\xc3\xa9|x|4|01000000", "HKCU\\Software\\\xc3\xa9t\xc3\xa9 : x"},
    };
    for (const auto& c : cases) {
        const auto record = backup::parseLine(c.line);
        ASSERT_TRUE(record.has_value()) << c.line;
        EXPECT_EQ(writtenplaces::recordName(*record), c.name);
    }
}

TEST(WrittenPlaces, SkippedLineCountsAndNamesAFewRecords) {
    EXPECT_EQ(writtenplaces::skippedLine({"HKLM\\A : v"}),
              "Restore skipped 1 record not written by Varnhold: HKLM\\A : v");
    EXPECT_EQ(writtenplaces::skippedLine({"a", "b", "c", "d"}, 2),
              "Restore skipped 4 records not written by Varnhold: a; b; and 2 more");
    EXPECT_EQ(writtenplaces::skippedLine({"a", "b"}, 2),
              "Restore skipped 2 records not written by Varnhold: a; b");
}

} // namespace
