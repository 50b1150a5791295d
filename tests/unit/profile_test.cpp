#include "storage/settings.h"
#include "tweaks/catalogue.h"
#include "tweaks/profile.h"
#include "ui/language.h"
#include "ui/toasts.h"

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
    void SetUp() override {
        saved = profile::catalogueStates();
        savedPending = applyAllPending;
        settings().notifications = true;
        clearToasts();
    }
    void TearDown() override {
        profile::setCatalogueStates(saved);
        applyAllPending = savedPending;
        clearToasts();
    }
    ToggleStates saved{};
    bool savedPending = false;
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

TEST_F(ProfileTest, LoadSetsTogglesArmsApplyAndTellsTheUser) {
    setLanguage(0);
    const ToggleStates before = patternStates();
    profile::setCatalogueStates(before);
    applyAllPending = false;

    ASSERT_TRUE(profile::loadProfileText(profile::profileText(before)));
    EXPECT_EQ(profile::catalogueStates(), before);
    EXPECT_TRUE(applyAllPending);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].kind, toastInformation);
    EXPECT_EQ(toastQueue()[0].title, "Profile loaded");
    EXPECT_EQ(toastQueue()[0].body, "Preset loaded - press Apply to write it");

    applyAllPending = false;
    ASSERT_TRUE(profile::loadProfileText(R"({"app": "x", "tweaks": {"3": [1]}})"));
    ToggleStates expected = before;
    expected[3][0] = true;
    EXPECT_EQ(profile::catalogueStates(), expected);
    EXPECT_TRUE(applyAllPending);
}

TEST_F(ProfileTest, RejectedFileChangesNothing) {
    setLanguage(0);
    const ToggleStates before = patternStates();
    profile::setCatalogueStates(before);
    applyAllPending = false;
    for (const char* text : {R"({"tweaks": [1, 1, 1]})", "not json", ""}) {
        clearToasts();
        EXPECT_FALSE(profile::loadProfileText(text));
        EXPECT_EQ(profile::catalogueStates(), before);
        EXPECT_FALSE(applyAllPending);
        ASSERT_EQ(toastCount(), 1);
        EXPECT_EQ(toastQueue()[0].kind, toastWarning);
        EXPECT_EQ(toastQueue()[0].title, "Import failed");
        EXPECT_EQ(toastQueue()[0].body, "Not a Varnhold profile");
    }
    setLanguage(2);
    clearToasts();
    EXPECT_FALSE(profile::loadProfileText("[]"));
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].title, "Échec de l'import");
    EXPECT_EQ(toastQueue()[0].body, "Ce n'est pas un profil Varnhold");
    setLanguage(0);
}

TEST_F(ProfileTest, ExportToastSaysWhetherTheFileWasWritten) {
    setLanguage(0);
    profile::postExportToast("C:\\users\\me\\varnhold-profile.json", true);
    profile::postExportToast("C:\\nowhere\\p.json", false);
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue()[0].kind, toastSuccess);
    EXPECT_EQ(toastQueue()[0].title, "Profile exported");
    EXPECT_EQ(toastQueue()[0].body, "C:\\users\\me\\varnhold-profile.json");
    EXPECT_EQ(toastQueue()[1].kind, toastError);
    EXPECT_EQ(toastQueue()[1].title, "Export failed");
    EXPECT_EQ(toastQueue()[1].body, "C:\\nowhere\\p.json");
}

} // namespace
