// The tweak engine's toasts and texts: apply results, drift warnings, presets, profile import and
// export, the restore of originals and the RAM profile, in English and French, and the events of
// the tweaks model posted as toasts.
#include "storage/settings.h"
#include "tweaks/tweaks_model.h"
#include "ui/language.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"

#include "../unit/fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Settings, language and the toast queue outlive a test, so the fixture saves or resets them. The
// settings are copied before notifications are switched on, and TearDown puts that copy back even
// after a failed ASSERT.
class TweakTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = settings();
        settings().notifications = true;
        setLanguage(0);
        clearToasts();
    }
    void TearDown() override {
        settings() = saved;
        setLanguage(0);
        clearToasts();
    }
    Settings saved;
};

TEST_F(TweakTextsTest, ApplyToastBodies) {
    EXPECT_EQ(tweakui::applyToastBody(0, 0), "0 tweaks active - restart recommended");
    EXPECT_EQ(tweakui::applyToastBody(14, 0), "14 tweaks active - restart recommended");
    EXPECT_EQ(tweakui::applyToastBody(12, 8), "12 tweaks active (8 need admin) - restart recommended");
    // The two counts are independent: 8 failures beside 3 active tweaks are printed as given, with
    // neither subtracted from the other.
    EXPECT_EQ(tweakui::applyToastBody(3, 8), "3 tweaks active (8 need admin) - restart recommended");
    setLanguage(2);
    EXPECT_EQ(tweakui::applyToastBody(3, 1),
              "3 réglages actifs (1 droits admin requis) - redémarrage recommandé");
}

// Written tweaks that the probe after the run does not read back add their count to the body.
TEST_F(TweakTextsTest, ApplyToastBodiesWithTweaksThatDidNotTakeEffect) {
    // The suffix is appended after the restart advice and does not alter the text before it. Zero
    // and negative counts add nothing, as the -1 row shows. \xC2\xB7 is the middle dot in UTF-8,
    // and the space after it ends the hex escape before the digit.
    const struct {
        int language;
        int on, failed, ineffective;
        const char* body;
    } cases[] = {
        {0, 14, 0, 0, "14 tweaks active - restart recommended"},
        {0, 14, 0, 1, "14 tweaks active - restart recommended \xC2\xB7 1 did not take effect"},
        {0, 6, 8, 3, "6 tweaks active (8 need admin) - restart recommended \xC2\xB7 3 did not take effect"},
        {0, 6, 0, -1, "6 tweaks active - restart recommended"},
        {2, 3, 0, 2, "3 réglages actifs - redémarrage recommandé \xC2\xB7 2 sans effet"},
        {2, 3, 1, 2,
         "3 réglages actifs (1 droits admin requis) - redémarrage recommandé \xC2\xB7 2 sans effet"},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        EXPECT_EQ(tweakui::applyToastBody(c.on, c.failed, c.ineffective), c.body);
    }
}

TEST_F(TweakTextsTest, ApplyResultToastWarnsWhenSomethingDidNotTakeEffect) {
    tweaks::ApplyResult clean;
    // No write failed here, so the two tweaks that did not take effect are what turns the toast
    // into a warning; the same result with 0 is a success.
    clean.onCount = 4;
    tweakui::ToastText toast = tweakui::applyResultToast(clean, 2);
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "Tweaks applied");
    EXPECT_EQ(toast.body, "4 tweaks active - restart recommended \xC2\xB7 2 did not take effect");
    EXPECT_EQ(tweakui::applyResultToast(clean, 0).kind, toastSuccess);

    // A preview wrote nothing and says only that.
    tweaks::ApplyResult preview;
    preview.dryRun = true;
    // The dry run is decided first, so the count of 2 passed along with it appears neither in the
    // kind nor in the body.
    toast = tweakui::applyResultToast(preview, 2);
    EXPECT_EQ(toast.kind, toastInformation);
    EXPECT_EQ(toast.body, "Nothing was written. See the history log.");

    // The event's list gives the count.
    tweaks::Event event;
    event.apply = clean;
    // The count is the number of pairs, 3, and not anything computed from the values inside them.
    // The event is otherwise left at its defaults, which eventToast treats as an apply result.
    event.ineffective = {{3, 2}, {5, 6}, {0, 1}};
    EXPECT_EQ(tweakui::eventToast(event).body,
              "4 tweaks active - restart recommended \xC2\xB7 3 did not take effect");
}

// The table implies a limit of 159 bytes. The cut steps back to the start of a sequence that would
// be split: 158 letters plus a 2-byte character make 160 bytes, and stopping at 159 would leave
// half of it, so 158 remain. With 157 letters and the 3-byte euro sign the cut falls back to 157.
TEST_F(TweakTextsTest, CutKeepsWholeUtf8Sequences) {
    const std::string e = "\xC3\xA9";        // 2 bytes
    const std::string euro = "\xE2\x82\xAC"; // 3 bytes
    struct Case {
        std::string text;
        // Expected length in bytes, not characters.
        std::size_t kept;
    } cases[] = {
        {std::string(159, 'a'), 159},
        {std::string(160, 'a'), 159},
        {std::string(157, 'a') + e, 159},           // ends exactly at the limit
        {std::string(158, 'a') + e, 158},           // would split the pair
        {std::string(157, 'a') + euro, 157},        // would keep two of three bytes
        {std::string(156, 'a') + euro + "zz", 159}, // the sequence fits, the rest is cut
        {std::string(10, 'a'), 10},
    };
    for (const Case& c : cases) {
        const std::string cut = tweakui::cutUtf8(c.text, tweakui::maxToastBodyBytes);
        EXPECT_EQ(cut.size(), c.kept);
        // The result has to be an exact prefix: nothing is replaced and no ellipsis is added where
        // the text was cut.
        EXPECT_EQ(cut, c.text.substr(0, c.kept));
    }
}

TEST_F(TweakTextsTest, ApplyResultToasts) {
    tweaks::ApplyResult preview;
    preview.dryRun = true;
    // Set to show that a preview ignores it: the body below mentions no active tweaks.
    preview.onCount = 5;
    tweakui::ToastText toast = tweakui::applyResultToast(preview);
    EXPECT_EQ(toast.kind, toastInformation);
    EXPECT_EQ(toast.title, "Preview mode");
    EXPECT_EQ(toast.body, "Nothing was written. See the history log.");
    EXPECT_FLOAT_EQ(toast.seconds, 3.6f);

    tweaks::ApplyResult clean;
    // A run with no tweak active still counts as a success, and the body says 0.
    toast = tweakui::applyResultToast(clean);
    EXPECT_EQ(toast.kind, toastSuccess);
    EXPECT_EQ(toast.title, "Tweaks applied");
    EXPECT_EQ(toast.body, "0 tweaks active - restart recommended");

    tweaks::ApplyResult failing;
    failing.onCount = 6;
    // Failed writes are enough for a warning by themselves, here without any count of ineffective
    // tweaks.
    failing.failed = 8;
    toast = tweakui::applyResultToast(failing);
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.body, "6 tweaks active (8 need admin) - restart recommended");

    setLanguage(2);
    // The same result object now gives French text, so the language is read when the toast is
    // built and not when the result was made.
    toast = tweakui::applyResultToast(preview);
    EXPECT_EQ(toast.title, "Mode aperçu");
    EXPECT_EQ(toast.body, "Rien n'a été écrit. Voir le journal.");
}

TEST_F(TweakTextsTest, DriftWarningCarriesTheCount) {
    tweakui::ToastText toast = tweakui::driftToast(1);
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "Settings changed outside Varnhold");
    // The "(s)" is part of the text, so one wording serves for any count, in French as well.
    EXPECT_EQ(toast.body, "1 tweak(s) were changed by another program.");
    EXPECT_FLOAT_EQ(toast.seconds, 3.6f);
    setLanguage(2);
    toast = tweakui::driftToast(2);
    EXPECT_EQ(toast.title, "Réglages modifiés hors de Varnhold");
    EXPECT_EQ(toast.body, "2 réglage(s) modifié(s) par un autre programme.");
}

TEST_F(TweakTextsTest, PresetToastTitleFollowsThePresetAndLanguage) {
    // The title names the preset while the body stays the same within a language. The kind is
    // information and not success because loading a preset writes nothing until Apply is pressed.
    const struct {
        int language;
        TweakPreset preset;
        const char* title;
        const char* body;
    } cases[] = {
        {0, TweakPreset::Safe, "Safe", "Preset loaded - press Apply to write it"},
        {0, TweakPreset::Balanced, "Balanced", "Preset loaded - press Apply to write it"},
        {0, TweakPreset::Aggressive, "Aggressive", "Preset loaded - press Apply to write it"},
        {2, TweakPreset::Balanced, "Équilibré", "Préréglage chargé - cliquez sur Appliquer pour l'écrire"},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        const tweakui::ToastText toast = tweakui::presetToast(c.preset);
        EXPECT_EQ(toast.kind, toastInformation);
        EXPECT_EQ(toast.title, c.title);
        EXPECT_EQ(toast.body, c.body);
        EXPECT_FLOAT_EQ(toast.seconds, 3.6f);
    }
}

TEST_F(TweakTextsTest, ProfileToasts) {
    tweakui::ToastText toast = tweakui::profileImportToast(true);
    // A successful import is information, since the profile is merely loaded and reuses the
    // preset's body text. A successful export is a success, because by then a file has been
    // written.
    EXPECT_EQ(toast.kind, toastInformation);
    EXPECT_EQ(toast.title, "Profile loaded");
    EXPECT_EQ(toast.body, "Preset loaded - press Apply to write it");
    toast = tweakui::profileImportToast(false);
    EXPECT_EQ(toast.kind, toastWarning);
    EXPECT_EQ(toast.title, "Import failed");
    EXPECT_EQ(toast.body, "Not a Varnhold profile");
    toast = tweakui::profileExportToast("C:\\users\\me\\varnhold-profile.json", true);
    EXPECT_EQ(toast.kind, toastSuccess);
    EXPECT_EQ(toast.title, "Profile exported");
    EXPECT_EQ(toast.body, "C:\\users\\me\\varnhold-profile.json");
    toast = tweakui::profileExportToast("C:\\nowhere\\p.json", false);
    // A failed export is an error while a failed import is a warning. The export shows the path in
    // both outcomes, so the user can see which file was meant.
    EXPECT_EQ(toast.kind, toastError);
    EXPECT_EQ(toast.title, "Export failed");
    EXPECT_EQ(toast.body, "C:\\nowhere\\p.json");
    setLanguage(2);
    EXPECT_EQ(tweakui::profileImportToast(false).title, "Échec de l'import");
    EXPECT_EQ(tweakui::profileImportToast(false).body, "Ce n'est pas un profil Varnhold");
    EXPECT_EQ(tweakui::profileImportToast(true).title, "Profil chargé");
    EXPECT_EQ(tweakui::profileExportToast("x", true).title, "Profil exporté");
    EXPECT_EQ(tweakui::profileExportToast("x", false).title, "Échec de l'export");
}

TEST_F(TweakTextsTest, RestoreAndRamProfileToasts) {
    // The number of restored values appears in the body as passed, and the toast is a success.
    EXPECT_EQ(tweakui::restoreToast(7).kind, toastSuccess);
    EXPECT_EQ(tweakui::restoreToast(7).title, "Restored");
    EXPECT_EQ(tweakui::restoreToast(7).body, "7 values restored");
    EXPECT_EQ(tweakui::ramProfileToast(true).kind, toastSuccess);
    EXPECT_EQ(tweakui::ramProfileToast(true).title, "RAM profile applied");
    EXPECT_EQ(tweakui::ramProfileToast(true).body, "Restart required to take effect");
    // Without the needed rights the body switches from the restart advice to the reason for the
    // failure, and the kind drops to a warning.
    EXPECT_EQ(tweakui::ramProfileToast(false).kind, toastWarning);
    EXPECT_EQ(tweakui::ramProfileToast(false).body, "need admin");
    setLanguage(2);
    EXPECT_EQ(tweakui::restoreToast(12).title, "Restauré");
    EXPECT_EQ(tweakui::restoreToast(12).body, "12 valeurs restaurées");
}

// The frame driver's step: the model's events become toasts in the order they happened.
TEST_F(TweakTextsTest, TickPostsTheEventsOfTheModelAsToasts) {
    testfake::TweaksSystem system;
    jobs::JobService jobs;
    // The one fake fills both system roles of the model. It and the job service are declared first
    // so that they outlive the model that uses them.
    tweaks::Model model(system, system, jobs);
    model.startUp();
    // The change has to come after startUp(), so that it differs from what the model saw there and
    // is reported as drift.
    system.setTweak(3, 3, true); // changed outside
    // The fake reports this number for the restore further down, where it becomes "2 values
    // restored".
    system.restoredCount = 2;
    system.backupCount = 2;
    // This first tick is needed to get the probe going: without it no job would be in flight and
    // the loop below would end at once. The loop repeats the same time, so no further time passes
    // for the model while it waits. The toast is posted from within tick(), so it is there once
    // the loop ends.
    tweakui::tick(model, 30.5); // the drift check's probe starts
    while (model.jobsInFlight()) tweakui::tick(model, 30.5);
    ASSERT_EQ(toastCount(), 1);
    // The newest toast is at the back of the queue.
    EXPECT_EQ(toastQueue().back().title, "Settings changed outside Varnhold");
    EXPECT_EQ(toastQueue().back().body, "1 tweak(s) were changed by another program.");

    // The restore runs half a second later in model time. The total of 2 toasts also shows that
    // the drift was not reported a second time.
    ASSERT_TRUE(model.startRestoreAll());
    while (model.jobsInFlight()) tweakui::tick(model, 31.0);
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().title, "Restored");
    EXPECT_EQ(toastQueue().back().body, "2 values restored");
}

// A fake whose probe reads one tweak off whatever is written, as a policy holding it would.
class PolicyHeldSystem : public testfake::TweaksSystem {
public:
    // Only the reading is falsified, the writes go to the base fake unchanged. The run therefore
    // has no failed write, and the mismatch first shows up in the probe that follows it.
    ProbedStates probeAll() noexcept override {
        ProbedStates states = TweaksSystem::probeAll();
        states.tweaks[3][2] = false;
        return states;
    }
};

// A real run whose probe afterwards disagrees with one write: the toast says so and the history
// log names the tweak after the run's lines.
TEST_F(TweakTextsTest, TickPostsTheVerifyAfterApplyWarning) {
    PolicyHeldSystem system;
    jobs::JobService jobs;
    tweaks::Model model(system, system, jobs);
    model.startUp();
    // Turns tweaks 0 to 4 of category 3 on and 5 to 7 off. The held tweak, 2, is among the five,
    // so the toast still says "5 tweaks active" and reports the 1 without effect separately.
    for (int i = 0; i < 8; ++i) model.setOn(3, i, i < 5);
    ASSERT_TRUE(model.startApply({3}, 0.0));
    while (model.jobsInFlight()) tweakui::tick(model, 1.0);

    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().back().kind, toastWarning);
    EXPECT_EQ(toastQueue().back().title, "Tweaks applied");
    EXPECT_EQ(toastQueue().back().body,
              "5 tweaks active - restart recommended \xC2\xB7 1 did not take effect");
    // The run's own lines form the first write and the verification adds a second one. An ASSERT
    // guards the index below.
    ASSERT_EQ(system.logWrites.size(), 2u);
    // The time stamp is a literal, so this comparison depends on the fake reporting a fixed time.
    EXPECT_EQ(system.logWrites[1].second,
              std::string("[2026-03-01 14:05:09] ") + tweak(3, 2).name + ": did not take effect\n");
    EXPECT_FALSE(model.isOn(3, 2)); // the toggle shows what the system holds

    // The same run in French.
    setLanguage(2);
    // The probe switched this toggle off, so it has to be set again; otherwise four tweaks would
    // be on and the body could not say 5.
    model.setOn(3, 2, true);
    ASSERT_TRUE(model.startApply({3}, 2.0));
    while (model.jobsInFlight()) tweakui::tick(model, 3.0);
    // The first toast is still queued, so the second run brings the total to 2.
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().back().body, "5 réglages actifs - redémarrage recommandé \xC2\xB7 1 sans effet");
}

} // namespace
