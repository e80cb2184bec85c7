// The export action sheets and the advanced export screen, over a presenter in a fresh home. Renders the
// screen's two pages into screenshots/advanced_export_*.png under the build folder.
#include "controls/sliders.h"
#include "export/export_configuration_store.h"
#include "export/ov_advanced_export_view_controller.h"
#include "export/ov_export_manager.h"
#include "export/segmented_control.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/temp_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace {

using namespace OVBasePackage;
using platform::ui::AlertController;
using testing_support::waitUntil;

struct ExportOptionsTest : ::testing::Test
{
    testing_support::TempHome home;
    // With the manual clock installed through scopedClock, animations advance only when the test
    // calls clock.advance, which keeps presentation and dismissal timing deterministic.
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scopedClock{clock};
    std::unique_ptr<platform::ui::Screen> presenter = std::make_unique<platform::ui::Screen>();
    OVExportManager manager;
    // Every configuration the completion handed over, in order. Empty means no export was
    // requested.
    std::vector<std::shared_ptr<OVExportConfiguration>> received;

    void SetUp() override
    {
        // The standard store is reset at both ends of each test, so settings one test saves never
        // reach the next.
        platform::UserDefaults::resetStandard();
        presenter->resize(390, 844);
        presenter->show();
    }
    void TearDown() override
    {
        // Every alert still open is cancelled, so no sheet from this test outlives it.
        for (AlertController* alert : AlertController::openAlerts())
            alert->answer(QStringLiteral("Cancel"));
        // Resetting the storyboard drops the shared advanced screen, so the next openAdvanced
        // builds a new one.
        platform::ui::Storyboard::reset();
        platform::UserDefaults::resetStandard();
    }
    OVExportManager::Completion collect()
    {
        return [this](std::shared_ptr<OVExportConfiguration> c) { received.push_back(std::move(c)); };
    }
    static AlertController* topSheet()
    {
        const auto alerts = AlertController::openAlerts();
        // The last open alert is taken as the one on top. The result is null when none is open.
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    OVAdvancedExportViewController* openAdvanced()
    {
        manager.presentAdvancedExport(*presenter, true, true, collect());
        // 0.35 s of the manual clock completes the presentation before the presented screen is
        // read. A screen of another type, or none, gives null.
        clock.advance(0.35);
        return qobject_cast<OVAdvancedExportViewController*>(presenter->presentedScreen());
    }
};

TEST_F(ExportOptionsTest, TheSheetOffersPresetsInItsOwnOrder)
{
    struct Case
    {
        std::vector<OVExportPresets> presets;
        QStringList titles;
    };
    const QStringList defaults{QStringLiteral("Save as Original Size"),
                               QStringLiteral("Compress for Sharing"),
                               QStringLiteral("-3dB for Web"),
                               QStringLiteral("Extract Audio Only"),
                               QStringLiteral("Advanced Export Options"),
                               QStringLiteral("Cancel")};
    // Sheet titles follow exportPresets in order. A preset listed twice appears once, so two quick
    // entries give one "Quick Export". Cancel is always last, and it is the only action when the
    // list is empty.
    const Case cases[] = {
        {OVExportManager().exportPresets, defaults},
        {{OVExportPresets::advanced, OVExportPresets::quick, OVExportPresets::quick},
         {QStringLiteral("Quick Export"), QStringLiteral("Advanced Export Options"),
          QStringLiteral("Cancel")}},
        {{}, {QStringLiteral("Cancel")}},
    };
    for (const Case& c : cases) {
        manager.exportPresets = c.presets;
        manager.showExportOptions(*presenter, collect());
        AlertController* sheet = topSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->style(), AlertController::Style::ActionSheet);
        EXPECT_EQ(sheet->actionTitles(), c.titles);
        // Each sheet is cancelled before the next case shows another one, so topSheet always finds
        // the current one.
        sheet->answer(QStringLiteral("Cancel"));
    }
    EXPECT_TRUE(received.empty());
}

TEST_F(ExportOptionsTest, EachChoiceGivesItsConfiguration)
{
    struct Case
    {
        const char* choice;
        const char* format; // the second sheet's answer, or null
        OVExportMode mode;
        OVExportVideoFormat videoFormat;
        OVExportVideoQuality quality;
        bool duck;
    };
    const Case cases[] = {
        {"-3dB for Web", "Export as MOV", OVExportMode::video, OVExportVideoFormat::mov,
         OVExportVideoQuality::original, true},
        {"Save as Original Size", "Export as MP4", OVExportMode::video, OVExportVideoFormat::mp4,
         OVExportVideoQuality::original, false},
        {"Compress for Sharing", "Export as MOV", OVExportMode::video, OVExportVideoFormat::mov,
         OVExportVideoQuality::compressed, false},
        {"Quick Export", nullptr, OVExportMode::video, OVExportVideoFormat::mp4,
         OVExportVideoQuality::original, false},
        {"Extract Audio Only", nullptr, OVExportMode::audio, OVExportVideoFormat::mp4,
         OVExportVideoQuality::original, false},
    };
    // Quick Export is not among the default presets, so it is appended here for the "Quick Export"
    // case.
    manager.exportPresets.push_back(OVExportPresets::quick);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        received.clear();
        manager.showExportOptions(*presenter, collect());
        ASSERT_TRUE(topSheet()->answer(QLatin1String(c.choice)));
        // The three video presets ask a second sheet for the container. Quick Export and Extract
        // Audio Only hand over their configuration at once.
        if (c.format) {
            ASSERT_TRUE(topSheet());
            EXPECT_EQ(topSheet()->actionTitles(),
                      (QStringList{QStringLiteral("Export as MOV"), QStringLiteral("Export as MP4"),
                                   QStringLiteral("Cancel")}));
            ASSERT_TRUE(topSheet()->answer(QLatin1String(c.format)));
        }
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0]->mode, c.mode);
        EXPECT_EQ(received[0]->videoFormat, c.videoFormat);
        EXPECT_EQ(received[0]->videoQuality, c.quality);
        EXPECT_EQ(received[0]->duck3DB, c.duck);
        // No preset touches the audio format, so every choice keeps the default M4A.
        EXPECT_EQ(received[0]->audioFormat, OVExportAudioFormat::m4a);
    }
    // Cancelling the container question gives nothing.
    received.clear();
    manager.showExportOptions(*presenter, collect());
    // The duck preset opens the container sheet. Cancelling that second sheet must end the flow
    // with no configuration.
    topSheet()->answer(QStringLiteral("-3dB for Web"));
    topSheet()->answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(received.empty());
}

TEST_F(ExportOptionsTest, TheSheetsStillWorkWhenTheirManagerIsGone)
{
    // Each action picked after the manager that showed the sheet was destroyed (under ASan a use of the gone
    // manager stops the run).
    for (const char* choice : {"Advanced Export Options", "-3dB for Web"}) {
        SCOPED_TRACE(choice);
        received.clear();
        {
            // The manager is destroyed when this scope closes, while its sheet stays open with the
            // completion it was given.
            auto gone = std::make_unique<OVExportManager>();
            gone->showExtractAudioInAdvancedExport = false;
            gone->showExportOptions(*presenter, collect());
        }
        ASSERT_TRUE(topSheet()->answer(QLatin1String(choice)));
        // The duck choice finishes through the container sheet, with no advanced screen.
        if (std::string_view(choice) == "-3dB for Web") {
            ASSERT_TRUE(topSheet()->answer(QStringLiteral("Export as MP4")));
            ASSERT_EQ(received.size(), 1u);
            EXPECT_TRUE(received[0]->duck3DB);
            continue;
        }
        // The first advance presents the advanced screen. The advance after the Export click
        // dismisses it, and the configuration arrives only after that, hence the wait.
        clock.advance(0.35);
        auto* screen = qobject_cast<OVAdvancedExportViewController*>(presenter->presentedScreen());
        ASSERT_TRUE(screen);
        // The screen keeps the extract-audio flag the destroyed manager had set to false.
        EXPECT_FALSE(screen->showExtractAudio); // the flags the manager had
        QTest::mouseClick(screen->exportButton, Qt::LeftButton);
        clock.advance(0.35);
        ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
        // The completion receives the screen's own shared configuration, not a copy, so the
        // pointers compare equal.
        EXPECT_EQ(received[0], screen->exportConfiguration);
    }
}

TEST_F(ExportOptionsTest, TwinControlsMoveTogetherAndShowTheirValue)
{
    OVAdvancedExportViewController* screen = openAdvanced();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLabel->text(), QStringLiteral("Advanced Export Options"));
    EXPECT_EQ(screen->videoFormatLabel->text(), QStringLiteral("Format:"));
    EXPECT_FALSE(screen->videoView->isHidden());
    EXPECT_TRUE(screen->audioView->isHidden());
    testing_support::saveScreenshot(*screen, QStringLiteral("advanced_export_video.png"));
    // The focus sweep moves keyboard focus, which needs the presenter's window to be the active
    // one.
    QApplication::setActiveWindow(presenter->window());
    EXPECT_TRUE(testing_support::everyStopSeen(screen)) << "video";

    // Segment 1 is audio. Switching to it hides the video page and shows the audio page.
    screen->audioVideoSegment->tapSegment(1);
    EXPECT_EQ(screen->exportConfiguration->mode, OVExportMode::audio);
    EXPECT_TRUE(screen->videoView->isHidden());
    EXPECT_FALSE(screen->audioView->isHidden());

    // The audio page's fade-in slider moves the video page's too, and both show "%.1f s": the export fades
    // for the tenth they show, however the slider was set.
    screen->audioFadeInDuration->setValue(2.37);
    // Setting the value alone does not reach the configuration here, so the change handler is
    // called directly. It rounds 2.37 to 2.4.
    screen->audioFadeInDurationChanged();
    EXPECT_EQ(screen->exportConfiguration->fadeInDuration, 2.4f);
    // The video slider now holds the rounded float 2.4f widened to double, not 2.37.
    EXPECT_DOUBLE_EQ(screen->videoFadeInDuration->value(), static_cast<double>(2.4f));
    EXPECT_EQ(screen->videoFadeInDuration->thumbTextLabel()->text(), QStringLiteral("2.4 s"));
    EXPECT_EQ(screen->audioFadeInDuration->thumbTextLabel()->text(), QStringLiteral("2.4 s"));

    screen->audioFadeOutAudio->click();
    EXPECT_TRUE(screen->exportConfiguration->fadeOutAudio);
    EXPECT_TRUE(screen->videoFadeOutAudio->isChecked());
    // The audio page's -3 dB segment drives the video page's twin segment.
    screen->audio3DBSegment->tapSegment(1);
    EXPECT_EQ(screen->video3DBSegment->selectedSegmentIndex(), 1);
    // Segment 2 of the audio format control is MP3.
    screen->audioFormatSegment->tapSegment(2);
    EXPECT_EQ(screen->exportConfiguration->audioFormat, OVExportAudioFormat::mp3);
    testing_support::saveScreenshot(*screen, QStringLiteral("advanced_export_audio.png"));
    EXPECT_TRUE(testing_support::everyStopSeen(screen)) << "audio";

    // Every control can be reached and named.
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        // Only visible buttons that can take focus are checked: each must carry a non-empty
        // accessible name.
        if (w->focusPolicy() != Qt::NoFocus && w->isVisible() && qobject_cast<QAbstractButton*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    }
}

TEST_F(ExportOptionsTest, ExportSavesDismissesAndThenHandsOverTheScreensOwnConfiguration)
{
    OVAdvancedExportViewController* screen = openAdvanced();
    ASSERT_TRUE(screen);
    // Video format segment 1 is MOV, as the stored "mov" checked at the end shows.
    screen->videoFormatSegment->tapSegment(1);
    QTest::mouseClick(screen->exportButton, Qt::LeftButton);
    EXPECT_TRUE(received.empty()); // after the dismissal
    clock.advance(0.35);
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], screen->exportConfiguration);
    EXPECT_EQ(presenter->presentedScreen(), nullptr);
    // The export stored the edit in the standard store before handing over.
    EXPECT_EQ(platform::UserDefaults::standard().stringValue(ExportConfigurationStore::key("videoformat")),
              QStringLiteral("mov"));
}

TEST_F(ExportOptionsTest, CancelKeepsTheEditsForTheNextLaunch)
{
    OVAdvancedExportViewController* screen = openAdvanced();
    ASSERT_TRUE(screen);
    // Video quality segment 0 is compressed, as the reopened screen below shows.
    screen->videoQualitySegment->tapSegment(0);
    QTest::mouseClick(screen->cancelButton, Qt::LeftButton);
    clock.advance(0.35);
    // Posted events are drained so that any deferred hand-over would already have run before the
    // test checks that none came.
    testing_support::drainEvents();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(presenter->presentedScreen(), nullptr);
    // As after a restart: a fresh store and a fresh screen.
    platform::UserDefaults::resetStandard();
    platform::ui::Storyboard::reset();
    OVAdvancedExportViewController* again = openAdvanced();
    ASSERT_TRUE(again);
    // The cancelled edit was still saved, so the new screen loads compressed and selects segment
    // 0.
    EXPECT_EQ(again->exportConfiguration->videoQuality, OVExportVideoQuality::compressed);
    EXPECT_EQ(again->videoQualitySegment->selectedSegmentIndex(), 0);
}

TEST_F(ExportOptionsTest, APresenterGoneBeforeExportGetsNothingButTheSettingsAreSaved)
{
    OVAdvancedExportViewController* screen = openAdvanced();
    ASSERT_TRUE(screen);
    screen->video3DBSegment->tapSegment(1);
    screen->setParent(nullptr); // the shared screen outlives its presenter
    // Destroying the presenter leaves the export with nowhere to present or return to.
    presenter.reset();
    // With the presenter gone, tapping Export still stores the edited settings but hands over no
    // configuration.
    screen->exportTapped();
    clock.advance(0.35);
    testing_support::drainEvents();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(ExportConfigurationStore::key("duck3db")), true);
}

} // namespace
