// The spaces panel, the space pages and the switches over the real engine.
#include "panel_rig.h"

#include "platform/ui/slider.h"
#include "platform/ui/view.h"
#include "screens/editable_space_view_controller.h"
#include "screens/fixed_space_view_controller.h"
#include "screens/spaces_page_view_controller.h"
#include "tests/support/screenshot/screenshot.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace panels_test;
using namespace Aurivander;
using platform::ui::AlertController;

namespace {

// The process-wide manager: page reports are compared against its spaces list, and strength
// changes land in these shared Space objects.
SpaceManager& manager()
{
    return SpaceManager::shared();
}

// Which reverb the engine plays now.
ReverbType playing(OVAudioEngine& e)
{
    // Checked in a fixed order (simple started, reverb2 dry/wet above zero, costello and then
    // flatfrequency not bypassed), and the first match wins, so none is reported only when every
    // check fails.
    if (e.reverbSimple->isStarted())
        return ReverbType::simple;
    if (e.reverb2->internalEffect()->parameter(platform::graph::Reverb2Unit::DryWetMix) > 0.0f)
        return ReverbType::reverb2;
    if (!e.reverbCostello->isBypassed())
        return ReverbType::costello;
    if (!e.reverbFF->isBypassed())
        return ReverbType::flatfrequency;
    return ReverbType::none;
}

// value(i) yields null past the end, and qobject_cast yields null for a page that is not fixed, so
// callers get null rather than a bad cast.
FixedSpaceViewController* fixedPage(SpacesPageViewController& pages, int i)
{
    return qobject_cast<FixedSpaceViewController*>(pages.pageViewControllers.value(i));
}

} // namespace

TEST(SpacesPanel, SwitchHintAndPageReports)
{
    PanelRig p;
    p.rig.load();
    auto& spaces = p.panels->spaces;
    SpacesPageViewController& pages = *p.panels->spacePages();
    // The hint fades, so the clock is moved past the fade before its visibility and alpha are
    // read.
    p.clock.advance(1.0);
    // First page, spaces off: the hint shows; the first page has reported itself.
    EXPECT_TRUE(p.hint->isVisible());
    EXPECT_DOUBLE_EQ(platform::ui::alpha(p.hint), 1.0);
    EXPECT_FALSE(p.spacesSwitch->isChecked());
    EXPECT_EQ(spaces.lastSelectedSpace, manager().spaces[0]);

    // Paging on fades the hint out even while spaces stay off; the new page is reported but not played.
    pages.turnForward();
    // Paging reports the new space even while spaces are off, but playing stays none.
    EXPECT_EQ(spaces.spacesPageIndex, 1);
    EXPECT_EQ(spaces.lastSelectedSpace, manager().spaces[1]);
    p.clock.advance(1.0);
    EXPECT_FALSE(p.hint->isVisible());
    EXPECT_EQ(playing(*p.rig.engine), ReverbType::none);

    // A strength chosen while spaces are off turns them on and plays that space.
    QTest::mouseClick(fixedPage(pages, 1)->btn4, Qt::LeftButton);
    // Choosing a strength on the Cave page while spaces are off switches them on and plays that
    // page's reverb2.
    EXPECT_TRUE(p.spacesSwitch->isChecked());
    EXPECT_TRUE(manager().spacesActivated);
    EXPECT_EQ(playing(*p.rig.engine), ReverbType::reverb2);

    // Off and on again with the switch: nothing, then the same space back.
    QTest::mouseClick(p.spacesSwitch, Qt::LeftButton);
    EXPECT_FALSE(manager().spacesActivated);
    EXPECT_EQ(playing(*p.rig.engine), ReverbType::none);
    // Back on the first page with spaces off, the hint shows again after its fade.
    pages.turnBack();
    p.clock.advance(1.0);
    EXPECT_TRUE(p.hint->isVisible()); // first page and off
    pages.turnForward();
    QTest::mouseClick(p.spacesSwitch, Qt::LeftButton);
    EXPECT_EQ(playing(*p.rig.engine), ReverbType::reverb2);
    // With spaces on, the first page plays the Room's simple reverb and the hint stays hidden.
    pages.turnBack(); // on: the hint stays away on the first page too
    p.clock.advance(1.0);
    EXPECT_FALSE(p.hint->isVisible());
    EXPECT_EQ(playing(*p.rig.engine), ReverbType::simple); // the room, now in view

    // When the panel shows again, the page in view is the one reported.
    pages.turnForward();
    pages.turnForward();
    // The first hide/show pair settles the panel's state. Clearing the report before the second
    // pair proves that showing the panel reports the page in view (page 2), and hostDidAppear does
    // the same.
    p.panels->toggleSpacesPanel();
    p.panels->toggleSpacesPanel();
    spaces.lastSelectedSpace.reset();
    p.panels->toggleSpacesPanel();
    p.panels->toggleSpacesPanel();
    EXPECT_EQ(spaces.lastSelectedSpace, manager().spaces[2]);
    spaces.lastSelectedSpace.reset();
    p.panels->hostDidAppear();
    EXPECT_EQ(spaces.lastSelectedSpace, manager().spaces[2]);
}

TEST(SpacePages, PagingStopsAtTheEndsAndAGivenUpSwipeReportsTheSamePage)
{
    PanelRig p;
    SpacesPageViewController& pages = *p.panels->spacePages();
    std::vector<int> changed;
    const auto forward = pages.pageChangedHandler;
    // Wrapped so that each report is recorded and still forwarded, keeping the panel's
    // spacesPageIndex updated.
    pages.pageChangedHandler = [&](int i) {
        changed.push_back(i);
        forward(i);
    };
    // Six pages, with no page before the first and none after the last.
    ASSERT_EQ(pages.presentationCount(), 6);
    EXPECT_EQ(pages.presentationIndex(), 0);
    EXPECT_EQ(pages.viewControllerBefore(pages.pageViewControllers.first()), nullptr);
    EXPECT_EQ(pages.viewControllerAfter(pages.pageViewControllers.last()), nullptr);
    EXPECT_EQ(pages.viewControllerAfter(pages.pageViewControllers[0]), pages.pageViewControllers[1]);
    QStringList names;
    for (auto* page : pages.pageViewControllers)
        names << static_cast<SpaceViewController*>(page)->space->name;
    EXPECT_EQ(names, (QStringList{"Room", "Cave", "Outer Space", "Castle", "Underwater", "Funhouse"}));
    EXPECT_EQ(pages.pageViewControllers[1]->accessibleName(), QStringLiteral("Cave"));

    // Turning back from the first page neither turns nor reports.
    pages.turnBack(); // nothing before the first: no turn, no report
    EXPECT_TRUE(changed.empty());
    // Shown so that mouse and key events reach the pages.
    p.panels->toggleSpacesPanel();
    // A drag to the left turns forward; a short one is given up.
    QTest::mousePress(&pages, Qt::LeftButton, {}, QPoint(300, 100));
    // A 100 px drag to the left turns to page 1. The next 20 px drag is given up and reports page
    // 1 again, which is the second 1 in the expected list.
    QTest::mouseRelease(&pages, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mousePress(&pages, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseRelease(&pages, Qt::LeftButton, {}, QPoint(180, 100));
    // The window must be active and the pages focused for key clicks to arrive. Six Right presses
    // from page 1 give 2, 3, 4, 5, and the last two do nothing.
    QApplication::setActiveWindow(&p.host);
    pages.setFocus();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(&pages, Qt::Key_Right);
    EXPECT_EQ(changed, (std::vector<int>{1, 1, 2, 3, 4, 5})) << "on from the last page does nothing";
    EXPECT_EQ(p.panels->spaces.spacesPageIndex, 5);
    // On the last page the next button is disabled but keeps its accessible name.
    EXPECT_FALSE(pages.nextButton->isEnabled());
    EXPECT_FALSE(pages.nextButton->accessibleName().isEmpty());
}

TEST(SpacePages, StrengthButtonsMoveTheSharedSpace)
{
    PanelRig p;
    FixedSpaceViewController* room = fixedPage(*p.panels->spacePages(), 0);
    std::shared_ptr<Space> space = manager().spaces[0];
    ASSERT_EQ(room->space, space);
    std::vector<std::pair<std::shared_ptr<Space>, bool>> reports;
    room->spaceUpdateHandler = [&](const std::shared_ptr<Space>& s, bool changed) {
        reports.emplace_back(s, changed);
    };
    // The starting strength is set and the buttons redrawn, so the first click starts from a known
    // selection.
    space->strength = 1;
    room->updateButtons();
    const struct
    {
        int button;
        double dryWet;
    } cases[] = {{3, 0.6}, {1, 0.2}, {5, 1.0}, {2, 0.4}};
    platform::ui::Button* buttons[] = {room->btn1, room->btn2, room->btn3, room->btn4, room->btn5};
    for (const auto& c : cases) {
        QTest::mouseClick(buttons[c.button - 1], Qt::LeftButton);
        EXPECT_EQ(space->strength, c.button);
        EXPECT_NEAR(space->reverbSettings[0].value, c.dryWet, 1e-12);
        // Only the pressed button is drawn selected; the other four are unselected.
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(buttons[k - 1]->layer().background, k == c.button
                                                              ? FixedSpaceViewController::kSelectedColor
                                                              : FixedSpaceViewController::kUnselectedColor)
                << c.button << " " << k;
        // Every press reports the same shared space, marked as changed.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().first, space);
        EXPECT_TRUE(reports.back().second);
    }
    EXPECT_EQ(room->btn3->accessibleName(), QStringLiteral("Room strength 3"));
}

TEST(SpacePages, SettingSlidersMoveTheSpaceAndMissingRowsHide)
{
    testing_support::TempHome home;
    auto space = std::make_shared<Space>();
    space->name = QStringLiteral("Hall");
    space->isEditable = true;
    // One setting only (range 0 to 1, value 0.5), so the rows for settings 2 and 3 stay hidden.
    space->reverbSettings = {{QStringLiteral("Dry/Wet Mix"), 0.0, 1.0, 0.5, ReverbSettingType::dryWet}};
    EditableSpaceViewController page;
    page.space = space;
    page.resize(320, 240);
    std::vector<bool> reports;
    page.spaceUpdateHandler = [&](const std::shared_ptr<Space>& s, bool changed) {
        EXPECT_EQ(s, space);
        reports.push_back(changed);
    };
    page.loadViewIfNeeded();
    page.show();
    // The value label shows two decimals: 0.5 reads 0.50.
    EXPECT_EQ(page.setting1ValueLabel->text(), QStringLiteral("0.50"));
    EXPECT_EQ(page.setting1NameLabel->text(), QStringLiteral("Dry/Wet Mix"));
    EXPECT_TRUE(page.setting1Slider->isVisible());
    EXPECT_FALSE(page.setting2Slider->isVisible());
    EXPECT_FALSE(page.setting3NameLabel->isVisible());

    // The window must be active and the slider focused for the key click to reach it.
    QApplication::setActiveWindow(&page);
    page.setting1Slider->setFocus();
    // PageUp raises the value by 0.1: 0.5 becomes 0.6, shown as 0.60, with one changed report.
    QTest::keyClick(page.setting1Slider, Qt::Key_PageUp); // ten hundredths of the label
    QCoreApplication::processEvents();
    EXPECT_EQ(space->reverbSettings[0].value, 0.6);
    EXPECT_EQ(page.setting1ValueLabel->text(), QStringLiteral("0.60"));
    EXPECT_EQ(reports, std::vector<bool>{true});
    // Indices with no setting behind them report nothing, so the count stays at one.
    page.settingChanged(2); // no second setting: nothing
    page.settingChanged(3);
    EXPECT_EQ(reports.size(), 1u);
}

TEST(SpacesPanel, RecordingModeIsRefusedWhileRecordingAndVoiceSwitchDrivesTheFilter)
{
    PanelRig p;
    p.rig.load();
    EXPECT_TRUE(p.recModeSwitch->isChecked()); // the engine starts with the device microphone
    // Listening starts and the recorder records, so that a microphone toggle is refused.
    p.rig.engine->startListening(false);
    std::string error;
    ASSERT_TRUE(p.rig.engine->recorder->record(error)) << error;
    // The click is undone: the box stays checked, the engine keeps the device microphone, and one
    // alert with only Close explains why.
    QTest::mouseClick(p.recModeSwitch, Qt::LeftButton);
    EXPECT_TRUE(p.recModeSwitch->isChecked()); // snapped back
    EXPECT_TRUE(p.rig.engine->enableDeviceMic());
    AlertController* alert = p.lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), QStringLiteral("You cannot toggle the microphone while recording."));
    EXPECT_EQ(alert->actionTitles(), QStringList{"Close"});
    alert->answer(QStringLiteral("Close"));
    p.rig.engine->recorder->stop();

    // Once the recording has stopped, the same click switches the microphone off and the engine
    // stays loaded.
    QTest::mouseClick(p.recModeSwitch, Qt::LeftButton);
    EXPECT_FALSE(p.rig.engine->enableDeviceMic());
    EXPECT_TRUE(p.rig.engine->isLoaded);

    // The voice switch enables the filter and starts voiceFilter1.
    QTest::mouseClick(p.voiceSwitch, Qt::LeftButton);
    EXPECT_EQ(p.voiceSwitch->accessibleName(), QStringLiteral("Voice filter"));
    EXPECT_EQ(p.recModeSwitch->accessibleName(), QStringLiteral("Device microphone"));
    EXPECT_TRUE(p.rig.engine->enableVoiceFilter());
    EXPECT_TRUE(p.rig.engine->voiceFilter1->isStarted());
}

TEST(SpacesPanel, EverySwitchMovesTheEngineWhicheverWayItIsFlipped)
{
    PanelRig p;
    p.rig.load();
    p.host.resize(390, 200);
    p.host.show();
    p.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.host));
    // Side by side and over the panels, as the main screen lays them out: a covered box takes no keys.
    int x = 0;
    for (QCheckBox* box : {p.spacesSwitch, p.voiceSwitch, p.recModeSwitch}) {
        box->setGeometry(x, 160, 120, 30);
        box->raise();
        x += 130;
    }
    OVAudioEngine& engine = *p.rig.engine;
    // Drives the box through its accessibility action interface, as a screen reader would.
    const auto reader = [](QCheckBox* box, const QString& action) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(node && node->actionInterface());
        node->actionInterface()->doAction(action);
    };
    const struct
    {
        const char* how;
        std::function<void(QCheckBox*)> flip;
    } ways[] = {
        {"reader Toggle", [&](QCheckBox* box) { reader(box, QAccessibleActionInterface::toggleAction()); }},
        {"reader Press",
         [&](QCheckBox* box) {
             reader(box, QAccessibleActionInterface::pressAction());
             // A press action animates its click, so the toggle lands only after this wait.
             QTest::qWait(200); // a press is an animated click
         }},
        {"Space key",
         [](QCheckBox* box) {
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Space);
         }},
        {"mouse",
         [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 15)); }}, // on the box
        {"program", [](QCheckBox* box) { box->setChecked(!box->isChecked()); }},
    };
    const struct
    {
        const char* name;
        QCheckBox* box;
        std::function<bool()> engineOn;
    } switches[] = {
        {"Spaces", p.spacesSwitch, [&] { return playing(engine) != ReverbType::none; }},
        {"Voice filter", p.voiceSwitch,
         [&] { return engine.enableVoiceFilter() && engine.voiceFilter1->isStarted(); }},
        {"Device microphone", p.recModeSwitch, [&] { return engine.enableDeviceMic(); }},
    };
    for (const auto& s : switches) {
        // Box and engine must agree before any flip, or every later comparison would be off.
        ASSERT_EQ(s.box->isChecked(), s.engineOn()) << s.name << " at the start";
        for (const auto& way : ways) {
            // Each way flips twice, so the box is back where it started before the next way is
            // tried.
            for (int twice = 0; twice < 2; ++twice) { // on and off, or off and on
                const bool before = s.box->isChecked();
                way.flip(s.box);
                QCoreApplication::processEvents();
                EXPECT_NE(s.box->isChecked(), before) << s.name << " by " << way.how;
                EXPECT_EQ(s.engineOn(), s.box->isChecked()) << s.name << " by " << way.how;
            }
        }
    }
    // Without a recording, no flip may raise the refusal alert.
    EXPECT_EQ(p.lastAlert(), nullptr) << "no alert while not recording";
}

TEST(SpacesPanel, TheChosenInputIsPreferredAndSurvivesARebuild)
{
    PanelRig p;
    using platform::audio::AudioPort;
    using platform::audio::PortType;
    const AudioPort usb{
        PortType::USBAudio, QStringLiteral("USB Microphone"), QStringLiteral("usb-mic"), 1, {}, {}};
    const AudioPort line{PortType::LineIn, QStringLiteral("Line In"), QStringLiteral("line-in"), 2, {}, {}};
    // Inputs are set before loading so that the graph sees both ports.
    p.rig.session->setAvailableInputs({usb, line});
    p.rig.load();
    EXPECT_EQ(p.inputLabel->accessibleName(), QStringLiteral("Microphone"));

    // The input button opens an action sheet that lists the inputs in session order, then Cancel.
    QTest::mouseClick(p.inputButton, Qt::LeftButton);
    AlertController* sheet = p.lastAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->style(), AlertController::Style::ActionSheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("Select Microphone"));
    EXPECT_EQ(sheet->actionTitles(), (QStringList{"USB Microphone", "Line In", "Cancel"}));
    sheet->answer(QStringLiteral("Line In"));
    ASSERT_TRUE(p.rig.session->preferredInput().has_value());
    EXPECT_EQ(p.rig.session->preferredInput()->uid, QStringLiteral("line-in"));

    // Something else changes the server's choice; the next rebuild of the graph asks for the user's again.
    QString error;
    // The preferred input is changed on the session directly. Rebuilding the graph through the
    // microphone switch must put the user's line-in back.
    ASSERT_TRUE(p.rig.session->setPreferredInput(QStringLiteral("usb-mic"), QString(), error));
    p.rig.engine->setEnableDeviceMic(false);
    EXPECT_TRUE(p.rig.engine->isLoaded);
    EXPECT_EQ(p.rig.session->preferredInput()->uid, QStringLiteral("line-in"));

    // With no input in the route the label reads the default name, as text.
    p.rig.session->setRoute({});
    p.panels->spaces.updateInputLabel();
    EXPECT_EQ(p.inputLabel->accessibleName(), QStringLiteral("Default Microphone"));
    EXPECT_TRUE(p.inputLabel->text().contains(QStringLiteral("Default Microphone")));
    EXPECT_TRUE(p.inputLabel->text().contains(QStringLiteral("chevron.down")));
}

TEST(MainScreenPanels, OnlyOnePanelShowsAndTheBackdropClosesSpacesFirst)
{
    PanelRig p;
    EXPECT_EQ(p.toggleEQButton->text(), QStringLiteral("Show Equalizer"));
    EXPECT_EQ(p.toggleSpacesButton->text(), QStringLiteral("Show Spaces"));
    EXPECT_TRUE(p.eqView->isHidden());
    EXPECT_TRUE(p.closeBackground->isHidden());

    QTest::mouseClick(p.toggleEQButton, Qt::LeftButton);
    EXPECT_TRUE(p.panels->isEQVisible());
    EXPECT_EQ(p.toggleEQButton->text(), QStringLiteral("Hide Equalizer"));
    EXPECT_FALSE(p.closeBackground->isHidden());
    // Opening spaces while the equaliser is shown closes the equaliser first.
    QTest::mouseClick(p.toggleSpacesButton, Qt::LeftButton); // closes the equaliser first
    EXPECT_FALSE(p.panels->isEQVisible());
    EXPECT_TRUE(p.panels->isSpacesVisible());
    EXPECT_TRUE(p.eqView->isHidden());
    EXPECT_FALSE(p.spacesView->isHidden());
    QTest::mouseClick(p.toggleEQButton, Qt::LeftButton);
    EXPECT_TRUE(p.panels->isEQVisible());
    EXPECT_FALSE(p.panels->isSpacesVisible());

    p.rig.console.clear();
    // Forcing both panels open sets up the backdrop's order: closePanels takes spaces first and
    // leaves the equaliser.
    p.panels->setSpacesVisible(true); // both shown by hand: the backdrop takes the spaces first
    p.panels->closePanels();
    EXPECT_FALSE(p.panels->isSpacesVisible());
    EXPECT_TRUE(p.panels->isEQVisible());
    // The editor's background with no band open asks to close the equaliser.
    p.editor->viewTapped();
    EXPECT_FALSE(p.panels->isEQVisible());
    p.panels->closePanels(); // nothing open
    // The console was cleared before the closes, so only the close messages from here on are
    // counted.
    EXPECT_EQ(p.rig.console.printed().filter(QStringLiteral("Closing now")).size(), 2);
}

TEST(SpacePages, Screenshots)
{
    PanelRig p;
    SpacesPageViewController& pages = *p.panels->spacePages();
    p.panels->toggleSpacesPanel();
    p.clock.advance(1.0);
    // One screenshot per page, named by the space's identifier, on a dark background; the turn
    // after the last page does nothing.
    for (int i = 0; i < pages.presentationCount(); ++i) {
        auto* page = static_cast<SpaceViewController*>(pages.shownPage());
        EXPECT_TRUE(testing_support::saveScreenshot(
            *p.spacesView, QStringLiteral("space_page_%1.png").arg(page->space->identifier),
            QColor(20, 20, 24)));
        pages.turnForward();
    }
}
