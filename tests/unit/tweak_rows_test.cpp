// The tweak rows: the network rows and their own definitions, which tweaks have rows, the probe
// derivation rule and the registry-file text built from a row.
#include "network/network_commands.h"
#include "tweaks/catalogue.h"
#include "tweaks/tweak_rows.h"
#include "tweaks/tweak_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using RowProbe = tweakrows::TweakProbe;
using tweakrows::TweakRow;
using tweaktable::ActionKind;

// Lets texts be compared by content instead of by pointer. Null gets a visible marker because a
// string must not be constructed from a null pointer.
std::u16string units(const char16_t* text) {
    return text == nullptr ? u"<null>" : std::u16string(text);
}

std::string where(int category, int index) {
    return std::to_string(category) + "/" + std::to_string(index);
}

// Goes through the network list by index and expects the row, its action and its probe to carry
// that same index, so inserting or reordering a tweak in one place alone fails here.
TEST(TweakRows, NetworkRowsMatchTheNetworkListAndWriteThroughTheirOwnDefinition) {
    for (int i = 0; i < networkTweakCount; ++i) {
        SCOPED_TRACE(i);
        const TweakRow* row = tweakrows::tweakRow(networkCategory, i);
        // Ends the test on a missing row, since the lines below dereference it.
        ASSERT_NE(row, nullptr);
        // The name and description are compared as text, because two equal literals need not share
        // an address.
        EXPECT_STREQ(row->name, tweak(networkCategory, i).name);
        EXPECT_STREQ(row->description, tweak(networkCategory, i).description);
        EXPECT_EQ(row->risk, riskOf(networkCategory, i));
        EXPECT_FALSE(row->needsAdmin);
        EXPECT_EQ(row->presets, 0);
        EXPECT_EQ(row->action.kind, ActionKind::NetworkTweak);
        EXPECT_EQ(row->action.networkIndex, i);
        EXPECT_EQ(row->action.network, networkTweakDef(i));
        const RowProbe* probe = tweakrows::rowProbe(networkCategory, i);
        ASSERT_NE(probe, nullptr);
        // Checked before conditions[0] is read, which has meaning only if there is a condition.
        ASSERT_EQ(probe->count, 1);
        EXPECT_EQ(probe->conditions[0].test, tweakrows::ProbeTest::NetworkTweak);
        // For this kind of test, expected carries the index of the network tweak, not a value to
        // find in the registry.
        EXPECT_EQ(probe->conditions[0].expected, static_cast<std::uint32_t>(i));
    }
    // Gaming 7 is network tweak 1 reached from the tweaks page.
    EXPECT_EQ(tweakrows::tweakRow(1, 7)->action.network,
              tweakrows::tweakRow(networkCategory, 1)->action.network);
}

TEST(TweakRows, OnlyTheListedTweaksHaveRows) {
    // Both loops go one step beyond the valid range at each end, so the lookups must answer null
    // for a negative or too large category or index and not read outside their tables. What counts
    // as valid comes from tweakCount, which is itself asked about the outside categories once i
    // reaches 0.
    for (int c = -1; c <= networkCategory + 1; ++c) {
        for (int i = -1; i <= maxTweaksPerCategory; ++i) {
            const bool expected = i >= 0 && i < tweakCount(c);
            EXPECT_EQ(tweakrows::tweakRow(c, i) != nullptr, expected) << where(c, i);
            EXPECT_EQ(tweakrows::rowProbe(c, i) != nullptr, expected) << where(c, i);
        }
    }
}

// The derivation rule on its own, including the cases the rows do not show.
TEST(TweakRows, DerivedProbeReadsTheFirstDecidingWrite) {
    using tweaktable::FileOff;
    using tweaktable::FileValue;
    using tweaktable::ValueType;
    using tweaktable::ValueWrite;
    constexpr RegRoot LM = RegRoot::LocalMachine;
    // The next to last column marks a write as deciding. K0 is not marked and is passed over
    // although it comes first; K1 and K2 are both marked, and K1 wins by position.
    const ValueWrite writes[] = {
        {LM, u"K0", u"Ignored", ValueType::Dword, 5, 6, nullptr, nullptr, false, false},
        {LM, u"K1", u"Text", ValueType::String, 0, 0, u"yes", u"no", true, false},
        {LM, u"K2", u"Later", ValueType::Dword, 1, 0, nullptr, nullptr, true, false},
    };
    tweaktable::TweakAction values{ActionKind::Values};
    // The action holds a pointer and a count and does not own the array, so writes must outlive it
    // and the two fields have to be set together.
    values.values = writes;
    values.valueCount = 3;
    RowProbe probe = tweakrows::derivedProbe(values);
    ASSERT_EQ(probe.count, 1);
    // The type of the deciding write picks the test: a string is compared with its on text, a
    // DWORD with its on number.
    EXPECT_EQ(probe.conditions[0].test, tweakrows::ProbeTest::TextEquals);
    EXPECT_EQ(units(probe.conditions[0].subKey), u"K1");
    EXPECT_EQ(units(probe.conditions[0].text), u"yes");

    values.values = writes + 2; // a DWORD: on value expected, off value as the fallback
    // Only one element is left from writes + 2 on; keeping the count of 3 would read past the end
    // of the array.
    values.valueCount = 1;
    probe = tweakrows::derivedProbe(values);
    EXPECT_EQ(probe.conditions[0].test, tweakrows::ProbeTest::DwordEquals);
    EXPECT_EQ(probe.conditions[0].expected, 1u);
    EXPECT_EQ(probe.conditions[0].fallback, 0u);

    values.values = writes; // nothing decides: nothing to read back
    // Narrows the list to K0 alone. With no deciding write the probe has no conditions, and the
    // rule does not fall back to the first write.
    values.valueCount = 1;
    EXPECT_EQ(tweakrows::derivedProbe(values).count, 0);

    // Both entries have 9 in the off column, yet neither switches to it: Delete removes the value
    // and Keep leaves it alone. The probe takes the first entry, with 7 as the on value and 0, not
    // 9, as the fallback.
    const FileValue file[] = {{LM, u"F", u"Gone", ValueType::Dword, 7, 9, nullptr, nullptr, FileOff::Delete},
                              {LM, u"F", u"Kept", ValueType::Dword, 7, 9, nullptr, nullptr, FileOff::Keep}};
    tweaktable::TweakAction fileAction{ActionKind::RegistryFile};
    fileAction.fileValues = file;
    fileAction.fileValueCount = 2;
    probe = tweakrows::derivedProbe(fileAction);
    ASSERT_EQ(probe.count, 1);
    EXPECT_EQ(units(probe.conditions[0].valueName), u"Gone");
    EXPECT_EQ(probe.conditions[0].fallback, 0u) << "a deleted value reads as 0";
    EXPECT_EQ(probe.conditions[0].expected, 7u);

    // An action made of commands lists no registry values, so there is nothing to derive a probe
    // from.
    EXPECT_EQ(tweakrows::derivedProbe(tweaktable::TweakAction{ActionKind::Commands}).count, 0);
}

TEST(TweakRows, RegistryFileTextGroupsSectionsAndHonoursTheOffColumn) {
    using tweaktable::FileOff;
    using tweaktable::FileValue;
    using tweaktable::ValueType;
    // A new section starts whenever the root or key differs from the entry before. The last entry
    // returns to the first key but gets a second heading, so the text keeps the order of the table
    // instead of collecting entries by key. The numbers show the DWORD format: eight lower-case
    // hex digits, padded with zeros.
    const FileValue file[] = {
        {RegRoot::CurrentUser, u"A\\B", u"Number", ValueType::Dword, 0xABCDEF01u, 2, nullptr, nullptr,
         FileOff::Write},
        {RegRoot::CurrentUser, u"A\\B", u"Kept", ValueType::Dword, 1, 0, nullptr, nullptr, FileOff::Keep},
        {RegRoot::LocalMachine, u"A\\B", u"Words", ValueType::String, 0, 0, u"on text", u"", FileOff::Write},
        {RegRoot::LocalMachine, u"A\\B", u"Gone", ValueType::String, 0, 0, u"x", nullptr, FileOff::Delete},
        {RegRoot::CurrentUser, u"A\\B", u"Again", ValueType::Dword, 3, 4, nullptr, nullptr, FileOff::Write},
    };
    tweaktable::TweakAction action{ActionKind::RegistryFile};
    action.fileValues = file;
    action.fileValueCount = 5;
    // Switching on writes every entry with its on value; the off column plays no part here.
    EXPECT_EQ(tweaktable::regFileText(action, true), "Windows Registry Editor Version 5.00\n\n"
                                                     "[HKEY_CURRENT_USER\\A\\B]\n"
                                                     "\"Number\"=dword:abcdef01\n"
                                                     "\"Kept\"=dword:00000001\n\n"
                                                     "[HKEY_LOCAL_MACHINE\\A\\B]\n"
                                                     "\"Words\"=\"on text\"\n"
                                                     "\"Gone\"=\"x\"\n\n"
                                                     "[HKEY_CURRENT_USER\\A\\B]\n"
                                                     "\"Again\"=dword:00000003\n");
    // Switching off follows the off column. Write puts out the off value, even an empty text as
    // "", Keep leaves the line out altogether, and Delete gives =-, which removes the value when
    // the file is imported. "Number" therefore becomes 2 and "Kept" disappears.
    EXPECT_EQ(tweaktable::regFileText(action, false), "Windows Registry Editor Version 5.00\n\n"
                                                      "[HKEY_CURRENT_USER\\A\\B]\n"
                                                      "\"Number\"=dword:00000002\n\n"
                                                      "[HKEY_LOCAL_MACHINE\\A\\B]\n"
                                                      "\"Words\"=\"\"\n"
                                                      "\"Gone\"=-\n\n"
                                                      "[HKEY_CURRENT_USER\\A\\B]\n"
                                                      "\"Again\"=dword:00000004\n");
    // An action of another kind gives no text at all, not a file with just the version line.
    EXPECT_EQ(tweaktable::regFileText(tweaktable::TweakAction{ActionKind::Values}, true), "");
}

} // namespace
