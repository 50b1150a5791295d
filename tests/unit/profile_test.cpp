#include "tweaks/catalogue.h"
#include "tweaks/profile.h"
#include "tweaks/tweaks_model.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using profile::ToggleStates;

ToggleStates patternStates() {
    ToggleStates states{};
    for (std::size_t c = 0; c < states.size(); ++c)
        for (std::size_t i = 0; i < states[c].size(); ++i) states[c][i] = (c * 3 + i * 5) % 7 < 3;
    return states;
}

class ProfileTest : public ::testing::Test {
protected:
    testfake::TweaksSystem system;
    jobs::JobService jobs;
    tweaks::Model model{system, system, jobs};
};

TEST_F(ProfileTest, AllOffTextIsExact) {
    const std::string zeros = "[0, 0, 0, 0, 0, 0, 0, 0]";
    std::string expected = "{\n  \"app\": \"Varnhold\",\n  \"version\": \"2.6.8\",\n  \"tweaks\": {\n";
    for (int c = 0; c < 7; ++c)
        expected += "    \"" + std::to_string(c) + "\": " + zeros + (c < 6 ? ",\n" : "\n");
    expected += "  }\n}\n";
    EXPECT_EQ(profile::profileText(ToggleStates{}), expected);
}

TEST_F(ProfileTest, CategoryLineLayout) {
    ToggleStates states{};
    states[0][1] = states[0][5] = true;
    states[6].fill(true);
    const std::string text = profile::profileText(states);
    EXPECT_NE(text.find("\n    \"0\": [0, 1, 0, 0, 0, 1, 0, 0],\n"), std::string::npos);
    EXPECT_NE(text.find("\n    \"6\": [1, 1, 1, 1, 1, 1, 1, 1]\n  }\n}\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
}

TEST_F(ProfileTest, ExportedTextImportsBackUnchanged) {
    const ToggleStates states = patternStates();
    ToggleStates other{};
    for (auto& category : other)
        for (auto& on : category) on = true;
    const profile::ImportResult result = profile::importProfileText(profile::profileText(states), other);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.states, states);
}

TEST_F(ProfileTest, ImportRulesOverCurrentStates) {
    const ToggleStates current = patternStates();
    struct Case {
        const char* text;
        bool ok;
        // (category, index, expected state) differences from `current`; -1 ends the list.
        int changes[10][3];
    };
    const Case cases[] = {
        {R"({"tweaks": {}})", true, {{-1}}},
        {R"({"app": "x", "tweaks": {"3": [1]}})", true, {{3, 0, 1}, {-1}}},
        {R"({"tweaks": {"3": [0]}})", true, {{3, 0, 0}, {-1}}},
        {R"({"tweaks": {"1": [true, 2, 0.9, "1", false, "0"]}})",
         true,
         {{1, 0, 0}, {1, 1, 1}, {1, 2, 0}, {1, 3, 1}, {1, 4, 0}, {1, 5, 0}, {-1}}},
        {R"({"tweaks": {"5": [1,1,1,1,1,1,1,1,0,0]}})",
         true,
         {{5, 0, 1}, {5, 1, 1}, {5, 2, 1}, {5, 3, 1}, {5, 4, 1}, {5, 5, 1}, {5, 6, 1}, {5, 7, 1}, {-1}}},
        {R"({"tweaks": {"7": [1, 1], "network": [1], "2": {"0": 1}, "4": "1"}})", true, {{-1}}},
        {R"({"tweaks": []})", false, {{-1}}},
        {R"({"tweaks": [[1]]})", false, {{-1}}},
        {R"([{"tweaks": {}}])", false, {{-1}}},
        {R"({"tweaks": {"0": [1]})", false, {{-1}}},
        {"", false, {{-1}}},
        {R"({"profile": {"tweaks": {}}})", false, {{-1}}},
    };
    for (const Case& c : cases) {
        ToggleStates expected = current;
        int changed = 0;
        for (const auto& change : c.changes) {
            if (change[0] < 0) break;
            bool& on = expected[static_cast<std::size_t>(change[0])][static_cast<std::size_t>(change[1])];
            if (on != (change[2] != 0)) ++changed;
            on = change[2] != 0;
        }
        const profile::ImportResult result = profile::importProfileText(c.text, current);
        EXPECT_EQ(result.ok, c.ok) << c.text;
        EXPECT_EQ(result.states, expected) << c.text;
        EXPECT_EQ(result.changed, c.ok ? changed : 0) << c.text;
    }
}

TEST_F(ProfileTest, CategoryStatesCapsAtEight) {
    JsonValue root;
    ASSERT_TRUE(parseJson(R"({"0": [1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1], "1": [], "2": [0, 1]})", root));
    const profile::CategoryStates ten = profile::categoryStates(root, 0);
    EXPECT_EQ(ten.count, 8);
    EXPECT_TRUE(ten.on[0]);
    EXPECT_FALSE(ten.on[7]);
    EXPECT_EQ(profile::categoryStates(root, 1).count, 0);
    const profile::CategoryStates two = profile::categoryStates(root, 2);
    EXPECT_EQ(two.count, 2);
    EXPECT_FALSE(two.on[0]);
    EXPECT_TRUE(two.on[1]);
    EXPECT_EQ(profile::categoryStates(root, 3).count, 0);
    EXPECT_EQ(profile::categoryStates(root, 7).count, 0);
    EXPECT_EQ(profile::categoryStates(root, -1).count, 0);
}

TEST_F(ProfileTest, LoadSetsTogglesAndArmsApply) {
    const ToggleStates before = patternStates();
    model.setToggles(before);

    ASSERT_TRUE(model.loadProfileText(profile::profileText(before)).ok);
    EXPECT_EQ(model.toggles(), before);
    EXPECT_TRUE(model.applyAllPending());

    ASSERT_TRUE(model.loadProfileText(R"({"app": "x", "tweaks": {"3": [1]}})").ok);
    ToggleStates expected = before;
    expected[3][0] = true;
    EXPECT_EQ(model.toggles(), expected);
    EXPECT_TRUE(model.applyAllPending());
    EXPECT_TRUE(system.calls().empty()) << "an import writes nothing until Apply";
}

TEST_F(ProfileTest, RejectedTextChangesNothing) {
    const ToggleStates before = patternStates();
    model.setToggles(before);
    for (const char* text : {R"({"tweaks": [1, 1, 1]})", "not json", "", "[]"}) {
        EXPECT_FALSE(model.loadProfileText(text).ok) << text;
        EXPECT_EQ(model.toggles(), before) << text;
        EXPECT_FALSE(model.applyAllPending()) << text;
    }
}

TEST_F(ProfileTest, ImportAndExportGoThroughTheDialogs) {
    // Cancelled: nothing happens.
    EXPECT_FALSE(model.importProfile().chosen);
    EXPECT_FALSE(model.applyAllPending());

    system.openAnswer = {true, R"({"tweaks": {"2": [0, 1]}})"};
    const tweaks::ImportOutcome loaded = model.importProfile();
    EXPECT_TRUE(loaded.chosen);
    EXPECT_TRUE(loaded.ok);
    EXPECT_TRUE(model.isOn(2, 1));
    EXPECT_TRUE(model.applyAllPending());

    system.openAnswer = {true, "not a profile"};
    const tweaks::ImportOutcome refused = model.importProfile();
    EXPECT_TRUE(refused.chosen);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(model.isOn(2, 1));

    system.saveAnswer = {true, false, "C:\\nowhere\\p.json"};
    const profile::SaveOutcome saved = model.exportProfile();
    EXPECT_TRUE(saved.chosen);
    EXPECT_FALSE(saved.written);
    EXPECT_EQ(saved.pathUtf8, "C:\\nowhere\\p.json");
    ASSERT_EQ(system.savedTexts.size(), 1u);
    EXPECT_EQ(system.savedTexts[0], profile::profileText(model.toggles()));
}

} // namespace
