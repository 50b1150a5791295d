// The tweak rows against the catalogue, the probe table and the write tables they replace: for
// every tweak the same name, description, risk, administrator need, presets, action and probe.
// Also the probe derivation rule and the registry-file text built from a row.
#include "network/network_commands.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_rows.h"
#include "tweaks/tweak_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using RowProbe = tweakrows::TweakProbe;
using tweakrows::TweakRow;
using tweaktable::ActionKind;

std::u16string units(const char16_t* text) {
    return text == nullptr ? u"<null>" : std::u16string(text);
}

std::u16string units(const wchar_t* text) {
    if (text == nullptr) return u"<null>";
    std::u16string out;
    for (const wchar_t* p = text; *p != 0; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

std::string where(int category, int index) {
    return std::to_string(category) + "/" + std::to_string(index);
}

void expectSameCheck(const ::ProbeCondition& old, const tweakrows::ProbeCondition& row) {
    EXPECT_EQ(static_cast<int>(old.test), static_cast<int>(row.test));
    EXPECT_EQ(old.root, row.root);
    EXPECT_EQ(units(old.subKey), units(row.subKey));
    EXPECT_EQ(units(old.valueName), units(row.valueName));
    EXPECT_EQ(old.fallback, row.fallback);
    EXPECT_EQ(old.expected, row.expected);
    EXPECT_EQ(units(old.text), units(row.text));
}

void expectSameWrite(const tweaktable::ValueWrite& old, const tweaktable::ValueWrite& row) {
    EXPECT_EQ(old.root, row.root);
    EXPECT_EQ(units(old.subKey), units(row.subKey));
    EXPECT_EQ(units(old.valueName), units(row.valueName));
    EXPECT_EQ(old.type, row.type);
    EXPECT_EQ(old.onDword, row.onDword);
    EXPECT_EQ(old.offDword, row.offDword);
    EXPECT_EQ(units(old.onText), units(row.onText));
    EXPECT_EQ(units(old.offText), units(row.offText));
    EXPECT_EQ(old.decides, row.decides);
    EXPECT_EQ(old.offDeletesKey, row.offDeletesKey);
}

void expectSameSteps(const tweaktable::CommandStep* old, int oldCount, const tweaktable::CommandStep* row,
                     int rowCount) {
    ASSERT_EQ(oldCount, rowCount);
    for (int s = 0; s < oldCount; ++s) {
        EXPECT_EQ(units(old[s].commandLine), units(row[s].commandLine));
        EXPECT_EQ(old[s].decides, row[s].decides);
    }
}

TEST(TweakRows, EveryTweakMatchesTheCatalogueTheWriteTablesAndTheProbeTable) {
    for (int c = 0; c < tweakCategoryCount; ++c) {
        unsigned presets[3] = {0, 0, 0};
        for (int i = 0; i < maxTweaksPerCategory; ++i) {
            SCOPED_TRACE(where(c, i));
            const TweakRow* row = tweakrows::tweakRow(c, i);
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->name, tweak(c, i).name);
            EXPECT_STREQ(row->description, tweak(c, i).description);
            EXPECT_EQ(row->risk, riskOf(c, i));
            EXPECT_EQ(row->needsAdmin, needsAdmin(c, i));
            for (int p = 0; p < 3; ++p)
                if (row->inPreset(static_cast<TweakPreset>(p))) presets[p] |= 1u << i;

            const tweaktable::TweakAction* old = tweaktable::tweakAction(c, i);
            ASSERT_NE(old, nullptr);
            const tweaktable::TweakAction& action = row->action;
            ASSERT_EQ(old->kind, action.kind);
            switch (action.kind) {
            case ActionKind::Values:
                ASSERT_EQ(old->valueCount, action.valueCount);
                for (int v = 0; v < action.valueCount; ++v) expectSameWrite(old->values[v], action.values[v]);
                break;
            case ActionKind::Commands:
                expectSameSteps(old->onCommands, old->onCommandCount, action.onCommands,
                                action.onCommandCount);
                expectSameSteps(old->offCommands, old->offCommandCount, action.offCommands,
                                action.offCommandCount);
                break;
            case ActionKind::NetworkTweak:
                EXPECT_EQ(old->networkIndex, action.networkIndex);
                EXPECT_EQ(action.network, networkTweakDef(action.networkIndex));
                break;
            case ActionKind::RegistryFile:
                for (const bool on : {true, false})
                    EXPECT_EQ(tweaktable::regFileText(action, on), std::string(regPayload(c, i, on))) << on;
                break;
            }

            const ::TweakProbe* oldProbe = tweakProbe(c, i);
            const RowProbe* probe = tweakrows::rowProbe(c, i);
            ASSERT_NE(oldProbe, nullptr);
            ASSERT_NE(probe, nullptr);
            ASSERT_EQ(oldProbe->count, probe->count);
            for (int k = 0; k < probe->count; ++k) {
                SCOPED_TRACE("check " + std::to_string(k));
                expectSameCheck(oldProbe->conditions[static_cast<unsigned>(k)],
                                probe->conditions[static_cast<unsigned>(k)]);
            }
        }
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(presets[p], presetMask(static_cast<TweakPreset>(p), c))
                << "category " << c << " preset " << p;
    }
}

TEST(TweakRows, NetworkRowsMatchTheNetworkListAndWriteThroughTheirOwnDefinition) {
    for (int i = 0; i < networkTweakCount; ++i) {
        SCOPED_TRACE(i);
        const TweakRow* row = tweakrows::tweakRow(networkCategory, i);
        ASSERT_NE(row, nullptr);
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
        ASSERT_EQ(probe->count, 1);
        EXPECT_EQ(probe->conditions[0].test, tweakrows::ProbeTest::NetworkTweak);
        EXPECT_EQ(probe->conditions[0].expected, static_cast<std::uint32_t>(i));
    }
    // Gaming 7 is network tweak 1 reached from the tweaks page.
    EXPECT_EQ(tweakrows::tweakRow(1, 7)->action.network,
              tweakrows::tweakRow(networkCategory, 1)->action.network);
}

TEST(TweakRows, OnlyTheListedTweaksHaveRows) {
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
    const ValueWrite writes[] = {
        {LM, u"K0", u"Ignored", ValueType::Dword, 5, 6, nullptr, nullptr, false, false},
        {LM, u"K1", u"Text", ValueType::String, 0, 0, u"yes", u"no", true, false},
        {LM, u"K2", u"Later", ValueType::Dword, 1, 0, nullptr, nullptr, true, false},
    };
    tweaktable::TweakAction values{ActionKind::Values};
    values.values = writes;
    values.valueCount = 3;
    RowProbe probe = tweakrows::derivedProbe(values);
    ASSERT_EQ(probe.count, 1);
    EXPECT_EQ(probe.conditions[0].test, tweakrows::ProbeTest::TextEquals);
    EXPECT_EQ(units(probe.conditions[0].subKey), u"K1");
    EXPECT_EQ(units(probe.conditions[0].text), u"yes");

    values.values = writes + 2; // a DWORD: on value expected, off value as the fallback
    values.valueCount = 1;
    probe = tweakrows::derivedProbe(values);
    EXPECT_EQ(probe.conditions[0].test, tweakrows::ProbeTest::DwordEquals);
    EXPECT_EQ(probe.conditions[0].expected, 1u);
    EXPECT_EQ(probe.conditions[0].fallback, 0u);

    values.values = writes; // nothing decides: nothing to read back
    values.valueCount = 1;
    EXPECT_EQ(tweakrows::derivedProbe(values).count, 0);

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

    EXPECT_EQ(tweakrows::derivedProbe(tweaktable::TweakAction{ActionKind::Commands}).count, 0);
}

TEST(TweakRows, RegistryFileTextGroupsSectionsAndHonoursTheOffColumn) {
    using tweaktable::FileOff;
    using tweaktable::FileValue;
    using tweaktable::ValueType;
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
    EXPECT_EQ(tweaktable::regFileText(action, true), "Windows Registry Editor Version 5.00\n\n"
                                                     "[HKEY_CURRENT_USER\\A\\B]\n"
                                                     "\"Number\"=dword:abcdef01\n"
                                                     "\"Kept\"=dword:00000001\n\n"
                                                     "[HKEY_LOCAL_MACHINE\\A\\B]\n"
                                                     "\"Words\"=\"on text\"\n"
                                                     "\"Gone\"=\"x\"\n\n"
                                                     "[HKEY_CURRENT_USER\\A\\B]\n"
                                                     "\"Again\"=dword:00000003\n");
    EXPECT_EQ(tweaktable::regFileText(action, false), "Windows Registry Editor Version 5.00\n\n"
                                                      "[HKEY_CURRENT_USER\\A\\B]\n"
                                                      "\"Number\"=dword:00000002\n\n"
                                                      "[HKEY_LOCAL_MACHINE\\A\\B]\n"
                                                      "\"Words\"=\"\"\n"
                                                      "\"Gone\"=-\n\n"
                                                      "[HKEY_CURRENT_USER\\A\\B]\n"
                                                      "\"Again\"=dword:00000004\n");
    EXPECT_EQ(tweaktable::regFileText(tweaktable::TweakAction{ActionKind::Values}, true), "");
}

} // namespace
