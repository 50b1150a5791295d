// The tweak tables as data: the payload texts of categories 4..6, joining them, the batch walk,
// the step rule and the temporary registry file's text and name.
#include "registry/reg_text.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tweaktable::ActionKind;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The section lines ("[...]") in text order.
std::vector<std::string> sectionsOf(const std::string& text) {
    std::vector<std::string> sections;
    for (const std::string& line : linesOf(text))
        if (!line.empty() && line[0] == '[') sections.push_back(line);
    return sections;
}

std::vector<std::string> valueNamesOf(const std::string& text) {
    std::vector<std::string> names;
    for (const regtext::NamedValue& value : regtext::namedValues(text))
        names.push_back((value.localMachine ? "M|" : "U|") + value.subKey + "|" + value.valueName);
    return names;
}

TEST(TweakPayloads, PresentExactlyForRegistryFileCategories) {
    for (int category = -1; category <= 8; ++category) {
        for (int index = -1; index <= 8; ++index) {
            for (const bool on : {true, false}) {
                const bool expected = category >= 4 && category <= 6 && index >= 0 && index <= 7;
                EXPECT_EQ(regPayload(category, index, on) != nullptr, expected)
                    << category << "/" << index << "/" << on;
            }
        }
    }
}

// Every payload is a REGEDIT5 text: header, empty line, sections of value lines separated by one
// empty line, single line feeds, ending with the line feed of a value line.
TEST(TweakPayloads, FollowTheRegistryFileLayout) {
    const std::regex section(R"(\[HKEY_(LOCAL_MACHINE|CURRENT_USER)\\[^\]\\][^\]]*[^\]\\]\])");
    const std::regex value(R"("[^"\\]+"=(dword:[0-9a-f]{8}|"[^"\\]*"|-))");
    for (int category = 4; category <= 6; ++category) {
        for (int index = 0; index < 8; ++index) {
            for (const bool on : {true, false}) {
                SCOPED_TRACE(std::to_string(category) + "/" + std::to_string(index) + (on ? " on" : " off"));
                const std::string text = regPayload(category, index, on);
                EXPECT_EQ(text.find('\r'), std::string::npos);
                ASSERT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n[", 0), 0u);
                ASSERT_EQ(text.back(), '\n');
                const std::vector<std::string> lines = linesOf(text);
                ASSERT_GE(lines.size(), 4u);
                EXPECT_TRUE(std::regex_match(lines.back(), value)) << lines.back();
                for (std::size_t i = 2; i < lines.size(); ++i) {
                    const std::string& line = lines[i];
                    if (line.empty()) {
                        // Only between two sections: after a value line and before a section.
                        ASSERT_LT(i + 1, lines.size());
                        EXPECT_TRUE(std::regex_match(lines[i - 1], value)) << lines[i - 1];
                        EXPECT_TRUE(std::regex_match(lines[i + 1], section)) << lines[i + 1];
                    } else if (line[0] == '[') {
                        EXPECT_TRUE(std::regex_match(line, section)) << line;
                        ASSERT_LT(i + 1, lines.size());
                        EXPECT_TRUE(std::regex_match(lines[i + 1], value)) << "empty section " << line;
                    } else {
                        EXPECT_TRUE(std::regex_match(line, value)) << line;
                    }
                }
            }
        }
    }
}

// The off text has the on text's sections in the same order and the same values, except those
// the off state does not write at all.
TEST(TweakPayloads, OffTextMirrorsOnText) {
    struct Missing {
        int category, index;
        std::string name;
    };
    const std::vector<Missing> notWrittenWhenOff = {{6, 3, "obcaseinsensitive"}, {6, 6, "IRPStackSize"}};
    for (int category = 4; category <= 6; ++category) {
        for (int index = 0; index < 8; ++index) {
            SCOPED_TRACE(std::to_string(category) + "/" + std::to_string(index));
            const std::string on = regPayload(category, index, true);
            const std::string off = regPayload(category, index, false);
            EXPECT_EQ(sectionsOf(on), sectionsOf(off));
            std::vector<std::string> expected = valueNamesOf(on);
            for (const Missing& m : notWrittenWhenOff) {
                if (m.category != category || m.index != index) continue;
                const auto before = expected.size();
                std::erase_if(expected, [&](const std::string& n) { return n.ends_with("|" + m.name); });
                EXPECT_EQ(expected.size(), before - 1) << m.name;
            }
            EXPECT_EQ(valueNamesOf(off), expected);
        }
    }
}

TEST(TweakPayloads, ExactTexts) {
    struct Case {
        int category, index;
        bool on;
        const char* text;
    };
    const Case cases[] = {
        {4, 2, false,
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
         "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games]\n"
         "\"Affinity\"=dword:00000000\n\"Background Only\"=\"True\"\n\"Clock Rate\"=dword:00002710\n"},
        {4, 3, false,
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers]\n"
         "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\Power]\n"
         "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm]\n"
         "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\NVAPI]\n"
         "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak]\n"
         "\"RmGpsPsEnablePerCpuCoreDpc\"=-\n"},
        {5, 2, true,
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile]\n"
         "\"NetworkThrottlingIndex\"=dword:ffffffff\n"},
        {5, 6, true,
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"WaitToKillServiceTimeout\"=\"1000\"\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control]\n\"WaitToKillServiceTimeout\"=\"2000\"\n"},
        {6, 3, false,
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel]\n"
         "\"InterruptSteeringDisabled\"=dword:00000000\n"},
        {6, 4, true,
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl]\n"
         "\"Win32PrioritySeparation\"=dword:00000028\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(regPayload(c.category, c.index, c.on), std::string(c.text));
}

TEST(JoinRegPayloads, DropsEachHeaderAndAddsALineFeed) {
    const char* payloads[] = {"Header one\n\n[A]\n\"x\"=-\n", nullptr, "no line feed", "H\n[B]\n"};
    EXPECT_EQ(joinRegPayloads(payloads, 4), "Windows Registry Editor Version 5.00\r\n\r\n"
                                            "\n[A]\n\"x\"=-\n\n"
                                            "no line feed\n"
                                            "[B]\n\n");
    EXPECT_EQ(joinRegPayloads(payloads, 0), "Windows Registry Editor Version 5.00\r\n\r\n");
    EXPECT_EQ(joinRegPayloads(nullptr, 3), "Windows Registry Editor Version 5.00\r\n\r\n");
}

// Joining the real payloads keeps every value they name, in order, and one header.
TEST(JoinRegPayloads, JoinedPayloadsNameEveryValue) {
    const char* payloads[8];
    std::vector<std::string> expected;
    for (int t = 0; t < 8; ++t) {
        payloads[t] = regPayload(6, t, t % 2 == 0);
        const std::vector<std::string> names = valueNamesOf(payloads[t]);
        expected.insert(expected.end(), names.begin(), names.end());
    }
    const std::string joined = joinRegPayloads(payloads, 8);
    EXPECT_EQ(valueNamesOf(joined), expected);
    EXPECT_EQ(joined.find("Windows Registry Editor"), joined.rfind("Windows Registry Editor"));
}

TEST(CollectBatch, KeepsFoundPayloadsAndStopsAtSixteen) {
    bool states[40];
    for (int i = 0; i < 40; ++i) states[i] = i % 3 == 0;
    struct Case {
        int count;
        int everyNth; // the lookup finds a payload for every n-th index
        int kept;
        int lookups;
    };
    const Case cases[] = {{0, 1, 0, 0},    {8, 1, 8, 8},    {16, 1, 16, 16},
                          {40, 1, 16, 16}, {40, 2, 16, 31}, {10, 2, 5, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.everyNth));
        const char* out[tweaktable::maxBatchPayloads + 1] = {};
        std::vector<std::pair<int, bool>> asked;
        const int kept = tweaktable::collectBatch(
            [&](int t, bool on) -> const char* {
                asked.emplace_back(t, on);
                return t % c.everyNth == 0 ? "payload" : nullptr;
            },
            states, c.count, out);
        EXPECT_EQ(kept, c.kept);
        ASSERT_EQ(static_cast<int>(asked.size()), c.lookups);
        for (int i = 0; i < c.lookups; ++i) EXPECT_EQ(asked[i], std::make_pair(i, states[i]));
        EXPECT_EQ(out[tweaktable::maxBatchPayloads], nullptr);
    }
}

TEST(RunSteps, DecidingFailureStopsAndIgnoredResultsDoNot) {
    struct Step {
        bool decides;
        bool ok;
    };
    struct Case {
        std::vector<Step> steps;
        bool result;
        int ran;
    };
    const Case cases[] = {
        {{{true, true}, {true, true}}, true, 2},
        {{{true, false}, {true, true}}, false, 1}, // stops at the first failing write
        {{{true, true}, {true, false}}, false, 2}, //
        {{{false, false}, {true, true}}, true, 2}, // an ignored failure goes on
        {{{false, false}, {false, true}, {true, false}}, false, 3},
        {{{false, false}}, true, 1},
    };
    for (const Case& c : cases) {
        int ran = 0;
        const bool result = tweaktable::runSteps(c.steps.data(), static_cast<int>(c.steps.size()),
                                                 [&](const Step& s) { return ++ran, s.ok; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ran, c.ran);
    }
}

TEST(TweakActions, KindsPerCategory) {
    EXPECT_EQ(tweaktable::tweakAction(-1, 0), nullptr);
    EXPECT_EQ(tweaktable::tweakAction(7, 0), nullptr);
    EXPECT_EQ(tweaktable::tweakAction(0, 8), nullptr);
    EXPECT_EQ(tweaktable::tweakAction(0, -1), nullptr);
    for (int c = 0; c < 7; ++c) {
        for (int t = 0; t < 8; ++t) {
            SCOPED_TRACE(std::to_string(c) + "/" + std::to_string(t));
            const tweaktable::TweakAction* action = tweaktable::tweakAction(c, t);
            ASSERT_NE(action, nullptr);
            ActionKind expected = c >= 4 ? ActionKind::RegistryFile : ActionKind::Values;
            if (c == 0 && (t == 0 || t == 3 || t == 4)) expected = ActionKind::Commands;
            if (c == 1 && t == 7) expected = ActionKind::NetworkTweak;
            EXPECT_EQ(action->kind, expected);
            if (action->kind == ActionKind::Values) {
                ASSERT_GT(action->valueCount, 0);
                // The last write always decides the result.
                EXPECT_TRUE(action->values[action->valueCount - 1].decides);
                for (int v = 0; v < action->valueCount; ++v) {
                    const tweaktable::ValueWrite& w = action->values[v];
                    if (w.type == tweaktable::ValueType::String) {
                        EXPECT_NE(w.onText, nullptr);
                        EXPECT_EQ(w.offText == nullptr, w.offDeletesKey);
                    }
                }
            }
        }
    }
    EXPECT_EQ(tweaktable::tweakAction(1, 7)->networkIndex, 1);
}

// Visual 0 writes "UserPreferencesMask" as a text of five fixed code units.
TEST(TweakActions, PreferencesMaskUnits) {
    const tweaktable::TweakAction* action = tweaktable::tweakAction(3, 0);
    ASSERT_EQ(action->valueCount, 2);
    const tweaktable::ValueWrite& mask = action->values[1];
    EXPECT_EQ(std::u16string(mask.valueName), u"UserPreferencesMask");
    EXPECT_EQ(std::u16string(mask.onText), (std::u16string{0x90, 0x12, 0x03, 0x80, 0x10}));
    EXPECT_EQ(std::u16string(mask.offText), (std::u16string{0x9E, 0x1E, 0x07, 0x80, 0x12}));
}

TEST(WithCrLf, AddsMissingCarriageReturns) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"\n", "\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\r\n\n", "\r\n\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb", "a\rb"},
        {"no end", "no end"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tweaktable::withCrLf(in), out) << in;
}

TEST(RegTempFileName, ProcessAndTickInTheTemporaryFolder) {
    EXPECT_EQ(tweaktable::regTempFileName(u"C:\\Temp\\", 42, 4294967295ul),
              u"C:\\Temp\\varnhold_42_4294967295.reg");
    EXPECT_EQ(tweaktable::regTempFileName(u"", 0, 0), u"varnhold_0_0.reg");
    // 259 characters fit with the terminating zero; 260 do not.
    const std::u16string tail = u"varnhold_1_2.reg";
    const std::u16string fits(259 - tail.size(), u'x');
    EXPECT_EQ(tweaktable::regTempFileName(fits, 1, 2), fits + tail);
    EXPECT_EQ(tweaktable::regTempFileName(fits + u"x", 1, 2), u"");
}

} // namespace
