// The main screen's equaliser over the real engine: band edits reach the store and the nodes, typed
// frequencies, presets (clamped, refused, saved and loaded), restarts, and what is heard.
#include "panel_rig.h"

#include "controls/ov_load_preset_cell.h"
#include "controls/ov_load_preset_view_controller.h"
#include "controls/ov_save_preset_view_controller.h"
#include "controls/ov_scroll_view_slider.h"
#include "controls/ov_slider_view.h"
#include "controls/ov_vertical_slider.h"
#include "controls/overlay_helpers.h"
#include "controls/preset_screens.h"
#include "platform/core/disk_work.h"
#include "platform/core/user_defaults.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/window_click/window_click.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace panels_test;
using namespace Aurivander;
using OVBasePackage::OVPresetStruct;
using platform::ui::AlertController;

namespace {

// Lists the engine's nodes in the same order as eqFilterSet (low shelf, four peaking, high shelf),
// so i is a band index from 0 to 5 and the node matches the band of that index.
std::shared_ptr<platform::graph::PeakingEqualizer> node(OVAudioEngine& e, int i)
{
    const std::shared_ptr<platform::graph::PeakingEqualizer> nodes[] = {
        e.eqLowShelfFilter, e.eqPeakingFilter1, e.eqPeakingFilter2,
        e.eqPeakingFilter3, e.eqPeakingFilter4, e.eqHighShelfFilter};
    return nodes[i];
}

// An empty optional means nothing was ever written under the key, which the tests use to show that
// a refused edit stored nothing.
std::optional<double> stored(const QString& key)
{
    return platform::UserDefaults::standard().doubleValue(key);
}

// Types text into the frequency entry of band index and applies it.
void typeFrequency(PanelRig& p, int index, const QString& text)
{
    const AudioEngineFilter& band = p.panels->equaliser.eqFilterSet[static_cast<std::size_t>(index)];
    // Opens the panel's frequency entry for the band with its current frequency and inclusive
    // bounds, narrowed to float as the entry takes them.
    p.panels->equaliser.requestFrequencyInput(index, *p.editor, static_cast<float>(band.frequency),
                                              static_cast<float>(band.minFrequency),
                                              static_cast<float>(band.maxFrequency));
    // The entry is read as the newest alert; a failed ASSERT here returns only from this helper,
    // so the calling test carries on.
    AlertController* entry = p.lastAlert();
    ASSERT_NE(entry, nullptr);
    entry->textFields().first()->setText(text);
    // Applying either takes the text or puts up a refusal alert, which the caller then finds
    // through lastAlert.
    entry->answer(QStringLiteral("Apply"));
}

} // namespace

TEST(EqualiserPanel, TypedFrequencyTable)
{
    // Accepted text is a plain number, optionally signed, with an exponent or a leading dot,
    // rounded to whole Hz (799.5 to 800, 799.4 to 799, 20.4 to 20). Spaces, units, nan and inf,
    // hex, a comma, an overflowing exponent, a negative value or anything outside 20 to 800 Hz
    // (15, 801) is refused.
    const struct
    {
        const char* text;
        std::optional<double> accepted;
    } cases[] = {
        {"300", 300.0},   {"+300", 300.0},  {"3e2", 300.0}, {".5e3", 500.0}, {"20", 20.0}, {"800", 800.0},
        {"799.5", 800.0}, {"799.4", 799.0}, {"20.4", 20.0}, {"15", {}},      {"801", {}},  {"", {}},
        {" 300", {}},     {"300 ", {}},     {"300Hz", {}},  {"nan", {}},     {"NaN", {}},  {"inf", {}},
        {"-inf", {}},     {"0x1p8", {}},    {"0x12C", {}},  {"1e999", {}},   {"3,5", {}},  {"-300", {}},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case, so the band starts at 350 Hz with nothing stored, and each
        // check sees only this case's text.
        PanelRig p;
        p.rig.load();
        typeFrequency(p, 1, QString::fromLatin1(c.text)); // band 1: 20 to 800 Hz, not the open band
        const AudioEngineFilter& band = p.panels->equaliser.eqFilterSet[1];
        if (c.accepted) {
            EXPECT_EQ(p.lastAlert(), nullptr) << c.text;
            // Compared through float because the entry hands the value on as a float; for the
            // whole-Hz values here that round trip is exact.
            EXPECT_EQ(band.frequency, static_cast<double>(static_cast<float>(*c.accepted))) << c.text;
            EXPECT_EQ(stored(band.frequencyKey()), band.frequency) << c.text;
            EXPECT_EQ(node(*p.rig.engine, 1)->centerFrequency(), static_cast<float>(*c.accepted)) << c.text;
            // The band's slider button shows the frequency as whole Hz, e.g. "800" for a typed
            // "799.5".
            EXPECT_EQ(p.editor->allSliders[1]->button->text(), QString::number(*c.accepted, 'f', 0))
                << c.text;
            continue;
        }
        // On refusal the alert names the band's own range, so the message is the same for every
        // refused text.
        AlertController* refusal = p.lastAlert();
        ASSERT_NE(refusal, nullptr) << c.text;
        EXPECT_EQ(
            refusal->message(),
            QStringLiteral("The frequency you entered is not within the range of this slider (20 - 800 Hz)."))
            << c.text;
        // Closing the refusal brings the entry back with its title and the band's previous 350 Hz,
        // ready to retype; cancelling it then leaves the band at 350 with nothing written.
        refusal->answer(QStringLiteral("Close"));
        AlertController* again = p.lastAlert();
        ASSERT_NE(again, nullptr) << c.text;
        EXPECT_EQ(again->title(), QStringLiteral("Enter preferred frequency"));
        EXPECT_EQ(again->textFields().first()->text(), QStringLiteral("350")) << c.text; // the previous value
        again->answer(QStringLiteral("Cancel"));
        EXPECT_EQ(band.frequency, 350.0) << c.text;
        EXPECT_FALSE(stored(band.frequencyKey()).has_value()) << c.text;
    }
}

TEST(EqualiserPanel, ATypedFrequencyForTheOpenBandGoesThroughTheDrawer)
{
    PanelRig p;
    p.rig.load();
    // Tapping band 3's button opens it in the drawer, so the typed value must also reach the
    // drawer's frequency label as well as the band, the store and its node.
    p.editor->allSliders[3]->buttonTappedWithSender();
    typeFrequency(p, 3, QStringLiteral("5000")); // the bounds are inclusive
    EXPECT_EQ(p.panels->equaliser.eqFilterSet[3].frequency, 5000.0);
    EXPECT_EQ(p.editor->frequencyLabel->text(), QStringLiteral("5000 Hz"));
    EXPECT_EQ(stored(QStringLiteral("customEqPeaking3_frequency")), 5000.0);
    EXPECT_EQ(node(*p.rig.engine, 3)->centerFrequency(), 5000.0f);
}

TEST(EqualiserPanel, PresetsOutOfRangeOrOfFiveBandsAreRefusedAndAllCloseTheList)
{
    PanelRig p;
    p.rig.load();
    // Each call overwrites the same x.preset, so the list holds exactly one row; bands is the
    // comma-joined inner text of the "presets" array.
    const auto writePreset = [](const QByteArray& bands) {
        QFile file(OVPresetStruct::presetsFolder() + QStringLiteral("/x.preset"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"name\": \"x\", \"presets\": [" + bands + "]}");
    };
    // Presents the list, lets its one-second animation run, waits until it stops reading the
    // folder, then picks the only row; after another second the screen must have closed.
    const auto loadThroughTheList = [&] {
        p.panels->equaliser.presentLoadPreset();
        // The injected clock moves animations forward by a second without waiting in real time.
        p.clock.advance(1.0);
        auto& list = OVBasePackage::sharedLoadPresetScreen();
        ASSERT_EQ(p.host.presentedScreen(), &list);
        ASSERT_TRUE(testing_support::waitUntil([&] { return !list.isReading(); }));
        ASSERT_EQ(list.numberOfRows(), 1);
        list.didSelectRow(0);
        p.clock.advance(1.0);
        EXPECT_EQ(p.host.presentedScreen(), nullptr);
    };

    // Five bands instead of six: the row can still be chosen and the list still closes, but no
    // band value is stored or changed.
    QByteArray five;
    for (int i = 0; i < 5; ++i)
        five += QByteArray(i ? "," : "") + R"({"frequency": 300, "q": 1, "gain": 6, "enabled": false})";
    writePreset(five);
    loadThroughTheList();
    EXPECT_FALSE(stored(QStringLiteral("customEqPeaking1_gain")).has_value());
    EXPECT_EQ(p.panels->equaliser.eqFilterSet[1].gain, 0.0);

    // A number out of a band's range is refused where it enters: the row says which and why, and choosing
    // it changes nothing (held to the nearer end, a gain of 60 dB would have played at the top, +20 dB).
    const QByteArray inRange = R"({"frequency": 90, "q": 0.8, "gain": 0},
                                  {"frequency": 350, "q": 0.8, "gain": 0},
                                  {"frequency": 800, "q": 0.8, "gain": 0},
                                  {"frequency": 2000, "q": 0.8, "gain": 0},
                                  {"frequency": 7000, "q": 0.8, "gain": 0})";
    // Five bands in range plus a sixth that breaks one bound, each with the exact reason its row
    // must show.
    const struct
    {
        const char* lastBand;
        const char* why;
    } refused[] = {
        {R"({"frequency": 5, "q": 1, "gain": 3})", "band 6 is set to 5 Hz, outside its 20 to 20000 Hz"},
        {R"({"frequency": 1e300, "q": 1, "gain": 3})",
         "band 6 is set to 1e+300 Hz, outside its 20 to 20000 Hz"},
        {R"({"frequency": 9000, "q": 50, "gain": 3})", "band 6 has a Q of 50, outside 0.1 to 2"},
        {R"({"frequency": 9000, "q": -1, "gain": 3})", "band 6 has a Q of -1, outside 0.1 to 2"},
        {R"({"frequency": 9000, "q": 1, "gain": 60})", "band 6 has a gain of 60 dB, outside -20 to 20 dB"},
        {R"({"frequency": 9000, "q": 1, "gain": -100})",
         "band 6 has a gain of -100 dB, outside -20 to 20 dB"},
    };
    // The same shared list screen is presented for each case; the refused row reads "Unreadable:
    // x.preset" and choosing it closes the list while the high shelf keeps its 10000 Hz and 0 dB.
    for (const auto& c : refused) {
        writePreset(inRange + "," + c.lastBand);
        auto& list = OVBasePackage::sharedLoadPresetScreen();
        p.panels->equaliser.presentLoadPreset();
        p.clock.advance(1.0);
        ASSERT_TRUE(testing_support::waitUntil([&] { return !list.isReading(); }));
        ASSERT_EQ(list.numberOfRows(), 1);
        EXPECT_EQ(list.options[0]->listedName(), QStringLiteral("Unreadable: x.preset")) << c.why;
        EXPECT_EQ(list.options[0]->listedDescription(),
                  QStringLiteral("Cannot read \u201Cx.preset\u201D: %1").arg(QLatin1String(c.why)));
        list.didSelectRow(0);
        p.clock.advance(1.0);
        EXPECT_EQ(p.host.presentedScreen(), nullptr) << c.why;
        EXPECT_EQ(p.panels->equaliser.eqFilterSet[5].frequency, 10000.0) << c.why << ": nothing changed";
        EXPECT_EQ(p.panels->equaliser.eqFilterSet[5].gain, 0.0) << c.why;
        EXPECT_FALSE(stored(QStringLiteral("customEqHighShelf_gain")).has_value()) << c.why;
    }

    // In range at every end, and between the steps the editor shows: taken as the numbers shown.
    writePreset(R"({"frequency": 20, "q": 2, "gain": 20},
                   {"frequency": 800, "q": 0.1, "gain": -20},
                   {"frequency": 1500, "q": 0.5, "gain": 3, "enabled": false},
                   {"frequency": 2500.4, "q": 1.25, "gain": -4.46},
                   {"frequency": 12000, "q": 2, "gain": 20},
                   {"frequency": 20000, "q": 0.1, "gain": -20})");
    // Values at every bound are taken, and values between editor steps are rounded to what is
    // shown: 2500.4 Hz to 2500, Q 1.25 to 1.3, gain -4.46 to -4.5; a band without "enabled" is
    // enabled.
    loadThroughTheList();
    const struct
    {
        double frequency, q, gain;
        bool enabled;
    } want[] = {{20, 2, 20, true},       {800, 0.1, -20, true}, {1500, 0.5, 3, false},
                {2500, 1.3, -4.5, true}, {12000, 2, 20, true},  {20000, 0.1, -20, true}};
    for (int i = 0; i < 6; ++i) {
        const AudioEngineFilter& band = p.panels->equaliser.eqFilterSet[static_cast<std::size_t>(i)];
        EXPECT_EQ(band.frequency, want[i].frequency) << i;
        EXPECT_EQ(band.q, want[i].q) << i;
        EXPECT_EQ(band.gain, want[i].gain) << i;
        EXPECT_EQ(band.isEnabled, want[i].enabled) << i;
        EXPECT_EQ(stored(band.gainKey()), want[i].gain) << i;
        EXPECT_EQ(stored(band.qKey()), want[i].q) << i;
        EXPECT_EQ(stored(band.frequencyKey()), want[i].frequency) << i;
        // The nodes' Q stays at most 2 and their gain at most 10 in every band, including those
        // holding +20 dB.
        EXPECT_LE(node(*p.rig.engine, i)->q(), 2.0f) << i;
        EXPECT_LE(node(*p.rig.engine, i)->gain(), 10.0f) << i;
    }
    // The editor shows the loaded values in its own formats: whole Hz, gain to one decimal, Q as
    // "Q=" with one decimal.
    EXPECT_EQ(p.editor->allSliders[2]->button->text(), QStringLiteral("1500"));
    EXPECT_EQ(p.editor->allSliders[0]->gainLevelLabel->text(), QStringLiteral("20.0"));
    EXPECT_EQ(p.editor->allSliders[3]->qLabel->text(), QStringLiteral("Q=1.3"));
    // Band 2 was loaded with "enabled": false, so its node is bypassed.
    EXPECT_TRUE(node(*p.rig.engine, 2)->isBypassed());
}

// The settings file is the user's to edit as well: band values read from it are held like a preset's, so the
// editor never shows "inf" or "Q=0.0" and the nodes never take them.
TEST(EqualiserPanel, BandValuesFromTheSettingsAreHeldToTheirRanges)
{
    // NaN and infinity are among the stored values, as a hand-edited settings file could hold
    // them.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const struct
    {
        int band;
        const char* key; // after the band's identifier
        double storedValue;
        double want;
    } cases[] = {
        // Out of range is refused for the band's default, never held to the nearer end (+20 dB).
        {0, "_gain", 1e308, 0.0},
        {1, "_gain", -1e308, 0.0},
        {4, "_gain", 20.01, 0.0},
        {2, "_gain", nan, 0.0},
        {3, "_gain", inf, 0.0},
        {4, "_gain", -7.5, -7.5},
        {4, "_gain", 20.0, 20.0},
        {5, "_gain", 3.04, 3.0}, // between the tenths the editor shows: the nearer
        {1, "_gain", -7.46, -7.5},
        {0, "_q", 0.0, 0.8},
        {1, "_q", 50.0, 0.8},
        {2, "_q", nan, 0.8},
        {3, "_q", -1.0, 0.8},
        {4, "_q", 1.25, 1.3},
        {4, "_q", 0.71, 0.7},
        {0, "_frequency", 1e308, 90},
        {1, "_frequency", 0.0, 350.0},
        {1, "_frequency", 20.0, 20.0},
        {4, "_frequency", 1234.6, 1235.0},
        {2, "_frequency", nan, 800.0},
        {3, "_frequency", -inf, 2000.0},
        {5, "_frequency", 15000.0, 15000.0},
    };
    // Each case writes one stored value, then rebuilds the panel so it reads the settings anew,
    // loads the rig and applies the bands to the nodes. Out of range or not finite gives the
    // band's default (gain 0, Q 0.8, frequencies 90, 350, 800, 2000 Hz by band); in range is
    // rounded to the editor's step (1234.6 Hz to 1235, Q 0.71 to 0.7).
    for (const auto& c : cases) {
        PanelRig p;
        const std::size_t index = static_cast<std::size_t>(c.band);
        const QString key = p.panels->equaliser.eqFilterSet[index].identifier + QLatin1String(c.key);
        platform::UserDefaults::standard().setDouble(key, c.storedValue);
        p.remake();
        p.rig.load();
        p.panels->equaliser.applyEQ();
        const AudioEngineFilter& band = p.panels->equaliser.eqFilterSet[index];
        // Picks the band field that matches the key's suffix, so one table covers gain, Q and
        // frequency.
        const double read = QLatin1String(c.key) == QLatin1String("_gain") ? band.gain
                            : QLatin1String(c.key) == QLatin1String("_q")  ? band.q
                                                                           : band.frequency;
        EXPECT_EQ(read, c.want) << key.toStdString() << " = " << c.storedValue;
        EXPECT_LE(node(*p.rig.engine, c.band)->q(), 2.0f);
        EXPECT_LE(node(*p.rig.engine, c.band)->gain(), 10.0f);
        // Neither label may show a value the store held but the band refused, such as "inf" or
        // "Q=0.0".
        EXPECT_FALSE(p.editor->allSliders[c.band]->gainLevelLabel->text().contains(QLatin1String("inf")));
        EXPECT_NE(p.editor->allSliders[c.band]->qLabel->text(), QStringLiteral("Q=0.0"));
        // Removes the key so the value written for this case is not read by the next one.
        platform::UserDefaults::standard().remove(key);
    }
}

// updateBandQ holds the node's Q inside 0.1 to 2 (50 gives 2, 0 and -3 give 0.1) and refuses NaN.
// The cases run in order on one rig, so the NaN case expects the 0.8 left by the case before it;
// moved elsewhere, its expected value would change.
TEST(EqualiserPanel, NodesNeverTakeAQOutsideTheBandRange)
{
    PanelRig p;
    p.rig.load();
    const struct
    {
        double q;
        float want;
    } cases[] = {{50.0, 2.0f}, {0.0, 0.1f}, {-3.0, 0.1f}, {0.8, 0.8f}, {std::nan(""), 0.8f} /* refused */};
    for (const auto& c : cases) {
        p.panels->equaliser.updateBandQ(c.q, 4);
        EXPECT_FLOAT_EQ(node(*p.rig.engine, 4)->q(), c.want) << c.q;
    }
}

TEST(EqualiserPanel, SavedPresetLoadsBackAfterAReset)
{
    PanelRig p;
    p.rig.load();
    auto& eq = p.panels->equaliser;
    // Edits in four different bands and fields, so the reload below shows each kind of value
    // returning.
    eq.updateBandGain(4.5, 0);
    eq.updateBandQ(1.5, 2);
    eq.updateBandFrequency(3000, 3);
    eq.updateBandEnabled(false, 5);

    // The save screen is presented and its animation run before savePreset, as a person's save
    // would follow the screen.
    eq.presentSavePreset();
    p.clock.advance(1.0);
    {
        // The preset is written by the file worker: while its disk stands still, the save makes no
        // file-system call on the main thread, the window answers, the screen goes and nothing is said yet.
        testing_support::drainEvents(); // the settings' own writes of the edits above
        testing_support::HeldDiskClick held([&] {
            eq.savePreset(QStringLiteral("Lecture"));
            p.clock.advance(1.0);
        });
        // No file-system call was recorded on the main thread while the held save ran.
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_EQ(p.host.presentedScreen(), nullptr);
        EXPECT_EQ(OVBasePackage::viewWithTag(&p.host, OVBasePackage::kCompletionTextTag), nullptr);
        EXPECT_TRUE(OVPresetStruct::allPresets().empty());
    }
    // Waits for the file worker to finish, then lets its answer reach the main thread, where it
    // puts up the "Custom EQ Saved" note and the preset becomes listed.
    ASSERT_TRUE(testing_support::waitUntil([] { return platform::DiskWork::pending() == 0; }));
    testing_support::drainEvents();
    auto* text =
        qobject_cast<QLabel*>(OVBasePackage::viewWithTag(&p.host, OVBasePackage::kCompletionTextTag));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Custom EQ Saved"));
    const auto presets = OVPresetStruct::allPresets();
    ASSERT_EQ(presets.size(), 1u);
    ASSERT_EQ(presets[0]->filterSet.size(), 6u);
    EXPECT_EQ(presets[0]->name, QStringLiteral("Lecture"));
    // Each band read back from the saved preset has a min and max frequency of 0.
    for (const auto& band : presets[0]->filterSet) {
        EXPECT_EQ(band.minFrequency, 0.0);
        EXPECT_EQ(band.maxFrequency, 0.0);
    }

    // Reset puts band 3 back to 2000 Hz and stores that value, so the reload must overwrite a
    // stored key rather than fill an empty one.
    eq.resetEQ();
    EXPECT_EQ(eq.eqFilterSet[3].frequency, 2000.0);
    EXPECT_EQ(stored(QStringLiteral("customEqPeaking3_frequency")), 2000.0);
    eq.loadPreset(presets[0]);
    EXPECT_EQ(eq.eqFilterSet[0].gain, 4.5);
    EXPECT_EQ(eq.eqFilterSet[2].q, 1.5);
    EXPECT_EQ(eq.eqFilterSet[3].frequency, 3000.0);
    EXPECT_FALSE(eq.eqFilterSet[5].isEnabled);
    EXPECT_EQ(p.editor->allSliders[3]->button->text(), QStringLiteral("3000"));

    // A cancelled save writes nothing and still closes the screen.
    eq.presentSavePreset();
    p.clock.advance(1.0);
    // An empty name stands for a cancelled save: the screen closes and the count of presets stays
    // at one.
    eq.savePreset(std::nullopt);
    p.clock.advance(1.0);
    EXPECT_EQ(p.host.presentedScreen(), nullptr);
    EXPECT_EQ(OVPresetStruct::allPresets().size(), 1u);
}

TEST(EqualiserPanel, BandsEditedInTheEditorSurviveARestart)
{
    PanelRig p;
    QApplication::setActiveWindow(&p.host);
    p.panels->setEQVisible(true); // keys reach the editor while a person sees it
    // Band 2's gain up four half-dB steps from the keyboard, band 4 switched off, band 0 moved in the drawer.
    OVBasePackage::OVSliderView* band2 = p.editor->allSliders[2];
    band2->slider->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(band2->slider, Qt::Key_Up);
    // Runs the queued events so the key presses reach the slider before the next input.
    QCoreApplication::processEvents();
    // Space on band 4's on-off image switches that band off.
    QTest::keyClick(p.editor->allSliders[4]->onOffImage, Qt::Key_Space);
    // Band 0 is opened in the drawer and its Frequency and Q sliders set to 123 Hz and 1.7, each
    // then passed to its handler.
    p.editor->allSliders[0]->buttonTappedWithSender();
    p.editor->frequencySlider->setValue(123.0);
    p.editor->frequencyChangedWithSender(p.editor->frequencySlider);
    p.editor->qSlider->setValue(1.7);
    p.editor->qChangedWithSender(p.editor->qSlider);

    // Rebuilding the panel reads every band back from the stored settings, as at a restart.
    p.remake();
    const auto& bands = p.panels->equaliser.eqFilterSet;
    EXPECT_DOUBLE_EQ(bands[2].gain, 2.0);
    EXPECT_FALSE(bands[4].isEnabled);
    EXPECT_DOUBLE_EQ(bands[0].frequency, 123.0);
    // Q is compared as float because 1.7 has no exact binary form.
    EXPECT_FLOAT_EQ(static_cast<float>(bands[0].q), 1.7f);
    EXPECT_EQ(p.editor->allSliders[2]->gainLevelLabel->text(), QStringLiteral("2.0"));
    EXPECT_FALSE(p.editor->allSliders[4]->isBandEnabled);
    EXPECT_EQ(p.editor->allSliders[0]->button->text(), QStringLiteral("123"));
    EXPECT_EQ(p.editor->allSliders[0]->qLabel->text(), QStringLiteral("Q=1.7"));
}

TEST(EqualiserPanel, ABandRaisedInTheEditorIsHeardByTheGainItShows)
{
    PanelRig p;
    platform::audio::OfflineDevice::Source sine;
    sine.signal = platform::audio::OfflineDevice::Signal::Sine;
    sine.frequencyHz = 2000.0; // band 3's centre
    sine.amplitude = 0.25f;
    p.rig.offline->setSource(sine);
    p.rig.offline->setLength(48000);
    // Uneven block sizes, including 17, make the engine run across block bounds that do not line
    // up.
    p.rig.offline->setBlockSizes({256, 17, 512});
    p.rig.load();
    p.rig.engine->startListening(false);
    p.panels->equaliser.applyEQ(); // as the main screen does when listening starts
    QApplication::setActiveWindow(&p.host);
    p.panels->setEQVisible(true); // keys reach the editor while a person sees it
    OVBasePackage::OVSliderView* band = p.editor->allSliders[3];
    band->slider->setFocus();
    // Eleven half-dB steps raise band 3 by 5.5 dB, which its label must show.
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(band->slider, Qt::Key_Up);
    QCoreApplication::processEvents();
    const double shownDb = band->gainLevelLabel->text().toDouble();
    EXPECT_EQ(shownDb, 5.5);
    p.rig.runToEnd();
    const auto& out = p.rig.left();
    // Skips the first 9600 of the 48000 samples, then divides the output RMS by a sine's RMS
    // (amplitude over √2), so the result is the gain heard at 2000 Hz in dB.
    const double heard = engine_test::dB(engine_test::rms(out, 9600, out.size()) /
                                         (static_cast<double>(sine.amplitude) / std::sqrt(2.0)));
    EXPECT_NEAR(heard, shownDb, 0.1);
}

TEST(EqualiserPanel, EveryBandGainInputLandsOnTheTenthItsLabelShows)
{
    PanelRig p;
    p.rig.load();
    QApplication::setActiveWindow(&p.host);
    p.panels->setEQVisible(true);
    OVBasePackage::OVSliderView* band = p.editor->allSliders[3];
    platform::ui::Slider* slider = band->slider->slider;
    // The slider's accessibility value interface sets values as a screen reader would, without the
    // slider's own step.
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(band->slider)->valueInterface();
    ASSERT_TRUE(value);
    // Sends a vertical wheel event of the given eighths of a degree to the inner slider; 120 is
    // one standard notch.
    const auto wheel = [&](int eighths) {
        const QPointF at = band->slider->rect().center();
        QWheelEvent event(at, band->slider->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };
    const struct
    {
        const char* input;
        std::function<void()> give;
        double db; // what the band then holds and its label shows; NaN: what it held before
    } cases[] = {
        {"reader 3.04", [&] { value->setCurrentValue(3.04); }, 3.0},
        {"reader -7.46", [&] { value->setCurrentValue(-7.46); }, -7.5},
        {"reader NaN", [&] { value->setCurrentValue(std::nan("")); }, std::nan("")},
        {"reader inf", [&] { value->setCurrentValue(INFINITY); }, std::nan("")},
        {"reader 1e9", [&] { value->setCurrentValue(1e9); }, std::nan("")},
        {"wheel notch", [&] { wheel(120); }, std::nan("")}, // a half-dB step, wherever it lands: a tenth
        {"wheel back", [&] { wheel(-120); }, std::nan("")},
    };
    for (const auto& c : cases) {
        const double before = p.panels->equaliser.eqFilterSet[3].gain;
        c.give();
        QCoreApplication::processEvents();
        const double held = p.panels->equaliser.eqFilterSet[3].gain;
        const double shown = band->gainLevelLabel->text().toDouble();
        // For reader cases NaN means the value was refused and the band unchanged; for wheel cases
        // it means the band moved, by whatever step, by more than 0.05.
        const bool byReader = QByteArray(c.input).startsWith("reader");
        if (!std::isnan(c.db)) {
            EXPECT_DOUBLE_EQ(held, c.db) << c.input;
        } else if (byReader) {
            EXPECT_DOUBLE_EQ(held, before) << c.input << ": refused";
        } else {
            EXPECT_GT(std::abs(held - before), 0.05) << c.input << ": the wheel moved the band";
        }
        // Whatever the input, the band holds exactly what its label shows and that is a whole
        // tenth of a dB.
        EXPECT_NEAR(held, shown, 1e-9) << c.input << ": the band holds what its label shows";
        EXPECT_NEAR(held * 10.0, std::round(held * 10.0), 1e-9) << c.input;
    }
}

// The drawer's Frequency and Q sliders, from every input: the band and its node get the whole Hz and the
// tenth of Q the drawer and the band show; a reader's value that is not a finite number in range changes
// nothing.
TEST(EqualiserPanel, EveryFrequencyAndQInputLandsOnWhatTheLabelsShow)
{
    PanelRig p;
    p.rig.load();
    QApplication::setActiveWindow(&p.host);
    p.panels->setEQVisible(true);
    p.editor->allSliders[3]->buttonTappedWithSender(); // band 3: 500 to 5000 Hz, opened in the drawer
    ASSERT_EQ(p.editor->activatedSlider(), 3);
    const AudioEngineFilter& band = p.panels->equaliser.eqFilterSet[3];
    // Same wheel as above, taking the slider so it serves both drawer sliders.
    const auto wheel = [](platform::ui::Slider* slider, int eighths) {
        const QPointF at = slider->rect().center();
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };
    const auto reader = [](platform::ui::Slider* slider) {
        return QAccessible::queryAccessibleInterface(slider)->valueInterface();
    };
    // The cases run in order from band 3's Q of 0.8 and frequency of 2000 Hz: arrows, wheel
    // notches and two half notches each move Q by 0.1 and the frequency by 45 Hz. End takes Q to
    // 2, a reader's value is rounded (1.26 to 1.3, 1234.4 to 1234 Hz), and NaN, 50, inf, 1e9 or
    // 499 Hz below the band's 500 change nothing.
    platform::ui::Slider* q = p.editor->qSlider;
    platform::ui::Slider* frequency = p.editor->frequencySlider;
    const struct
    {
        const char* input;
        std::function<void()> give;
        double q, frequency; // what the band then holds; NaN: what it held before
    } cases[] = {
        {"Q Right", [&] { QTest::keyClick(q, Qt::Key_Right); }, 0.9, NAN},
        {"Q wheel notch", [&] { wheel(q, 120); }, 1.0, NAN},
        {"Q half notches",
         [&] {
             wheel(q, 60);
             wheel(q, 60);
         },
         1.1, NAN},
        {"Q reader 1.26", [&] { reader(q)->setCurrentValue(1.26); }, 1.3, NAN},
        {"Q reader NaN", [&] { reader(q)->setCurrentValue(std::nan("")); }, NAN, NAN},
        {"Q reader 50", [&] { reader(q)->setCurrentValue(50.0); }, NAN, NAN},
        {"Q End", [&] { QTest::keyClick(q, Qt::Key_End); }, 2.0, NAN},
        {"frequency Right", [&] { QTest::keyClick(frequency, Qt::Key_Right); }, NAN,
         2045.0}, // 45 Hz an arrow
        {"frequency wheel back", [&] { wheel(frequency, -120); }, NAN, 2000.0},
        {"frequency reader 1234.4", [&] { reader(frequency)->setCurrentValue(1234.4); }, NAN, 1234.0},
        {"frequency reader inf", [&] { reader(frequency)->setCurrentValue(INFINITY); }, NAN, NAN},
        {"frequency reader 1e9", [&] { reader(frequency)->setCurrentValue(1e9); }, NAN, NAN},
        {"frequency reader 499", [&] { reader(frequency)->setCurrentValue(499.0); }, NAN, NAN},
        {"frequency drag",
         [&] {
             const QPoint thumb = frequency->currentThumbRect().center().toPoint();
             QTest::mousePress(frequency, Qt::LeftButton, {}, thumb);
             // A 23-pixel drag whose landing frequency depends on the slider's width, so only the
             // whole-Hz rule is checked for it.
             QTest::mouseMove(frequency, thumb + QPoint(23, 0));
             QTest::mouseRelease(frequency, Qt::LeftButton, {}, thumb + QPoint(23, 0));
         },
         NAN, NAN},
    };
    for (const auto& c : cases) {
        const double qBefore = band.q, frequencyBefore = band.frequency;
        c.give();
        QCoreApplication::processEvents();
        EXPECT_EQ(band.q, std::isnan(c.q) ? qBefore : c.q) << c.input;
        // Every case but the drag has an exact expected frequency.
        if (QByteArray(c.input) != "frequency drag") {
            EXPECT_EQ(band.frequency, std::isnan(c.frequency) ? frequencyBefore : c.frequency) << c.input;
        }
        EXPECT_EQ(p.editor->allSliders[3]->qLabel->text(), QString::asprintf("Q=%.1f", band.q)) << c.input;
        // The two ways of printing one decimal must agree, so the label's format matches the
        // rounding applied to Q.
        EXPECT_EQ(QString::asprintf("Q=%.1f", band.q),
                  QStringLiteral("Q=") + QString::number(band.q, 'f', 1));
        EXPECT_EQ(QString::number(band.q, 'f', 1).toDouble(), band.q) << c.input << ": Q is the tenth shown";
        EXPECT_EQ(p.editor->frequencyLabel->text(),
                  QString::number(band.frequency, 'f', 0) + QStringLiteral(" Hz"))
            << c.input;
        EXPECT_EQ(band.frequency, std::round(band.frequency)) << c.input << ": the frequency is the Hz shown";
        // The node receives the same Q and frequency as the band, with no extra rounding of its
        // own.
        EXPECT_FLOAT_EQ(node(*p.rig.engine, 3)->q(), static_cast<float>(band.q)) << c.input;
        EXPECT_FLOAT_EQ(node(*p.rig.engine, 3)->centerFrequency(), static_cast<float>(band.frequency))
            << c.input;
    }
}

// A person's double-click (press, release, press, double-click, release) on Save and on a preset row: the
// first click acts and closes the screen; the rest of the gesture reaches nothing while it fades out.
TEST(EqualiserPanel, ADoubleClickSavesOneFileAndChoosesAPresetOnce)
{
    PanelRig p;
    p.rig.load();
    auto& eq = p.panels->equaliser;
    eq.updateBandGain(4.5, 0);
    eq.presentSavePreset();
    p.clock.advance(1.0);
    auto& save = OVBasePackage::sharedSavePresetScreen();
    save.nameTextField->setText(QStringLiteral("Lecture"));
    // Wraps the screen's completion handler to count calls while still passing each name on to the
    // original.
    int saves = 0;
    const auto saveOn = save.completionHandler;
    save.completionHandler = [&](std::optional<QString> name) {
        ++saves;
        saveOn(std::move(name));
    };
    // The gesture must land on the Save button, so any extra save would come from the same click
    // sequence.
    EXPECT_EQ(testing_support::doubleClickAt(p.host, testing_support::windowCentre(*save.saveButton)),
              save.saveButton);
    EXPECT_EQ(saves, 1);
    // The first click started the screen's fade-out; it is gone after one second.
    EXPECT_TRUE(save.isClosing());
    p.clock.advance(1.0);
    EXPECT_EQ(p.host.presentedScreen(), nullptr);
    EXPECT_FALSE(save.isClosing());
    ASSERT_TRUE(testing_support::waitUntil([] { return platform::DiskWork::pending() == 0; }));
    testing_support::drainEvents();
    p.clock.advance(2.5); // the note "Custom EQ Saved" comes with the worker's answer and goes
    ASSERT_EQ(OVPresetStruct::allPresets().size(), 1u);
    // Exactly one file in the folder: the rest of the double-click wrote no second preset.
    EXPECT_EQ(QDir(OVPresetStruct::presetsFolder()).entryList(QDir::Files).size(), 1);

    // Changing band 0 to -3 dB makes choosing the saved preset show by its 4.5 dB coming back.
    eq.updateBandGain(-3.0, 0);
    eq.presentLoadPreset();
    p.clock.advance(1.0);
    auto& list = OVBasePackage::sharedLoadPresetScreen();
    ASSERT_EQ(p.host.presentedScreen(), &list);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !list.isReading(); }));
    ASSERT_EQ(list.numberOfRows(), 1);
    int choices = 0;
    const auto chooseOn = list.completionHandler;
    list.completionHandler = [&](OVBasePackage::OVPresetPtr preset) {
        ++choices;
        chooseOn(std::move(preset));
    };
    // The row's own widget is clicked, through its title, as a person would.
    auto* cell =
        qobject_cast<OVBasePackage::OVLoadPresetCell*>(list.tblView->itemWidget(list.tblView->item(0)));
    ASSERT_NE(cell, nullptr);
    testing_support::doubleClickAt(p.host, testing_support::windowCentre(*cell->titleLabel));
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(eq.eqFilterSet[0].gain, 4.5);
    p.clock.advance(1.0);
    EXPECT_EQ(p.host.presentedScreen(), nullptr);
    // The count stays at one even after the fade, so no later part of the gesture chose the row
    // again.
    EXPECT_EQ(choices, 1);

    // The list comes back whole: the screen that faded out takes clicks again.
    eq.presentLoadPreset();
    p.clock.advance(1.0);
    // Cancel is clicked on the same list screen that faded out before, showing it closes again and
    // chooses nothing.
    testing_support::clickAt(p.host, testing_support::windowCentre(*list.cancelButton));
    p.clock.advance(1.0);
    EXPECT_EQ(p.host.presentedScreen(), nullptr);
    EXPECT_EQ(choices, 1);
}
