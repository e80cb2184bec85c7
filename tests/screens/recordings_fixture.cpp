/*
 * Supports screen tests around recordings. The shared audio engine gets one set of parts per
 * process. A host screen is built at 390 by 844 under a scoped UI clock, and storyboard factories
 * build the player with fake app services and a plain screen for transcription. Helpers write
 * back-dated tone files into documents, pump the clock and events, wait out disk work, answer or
 * close the newest alert, and start a separate recording engine. The destructor closes alerts and
 * drops the host, then settles so deferred deletes run, then resets the storyboard and finally the
 * clock scope.
 */
#include "tests/screens/recordings_fixture.h"

#include "engine/ov_audio_engine.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/held_device.h"
#include "platform/audio/offline_device.h"
#include "platform/core/app_paths.h"
#include "platform/core/disk_work.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/storyboard.h"
#include "screens/storyboard_ids.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/screenshot/screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace screens_test {

using Aurivander::OVAudioEngine;

namespace {

void useSharedEngineParts()
{
    // The static initializer runs only on the first call, so the shared parts are set once however
    // many fixtures or loadSharedEngine calls come first.
    static const bool set = [] {
        // No frames flow through the shared engine: its device is held. The players get devices of their own.
        auto device =
            std::make_shared<platform::audio::HeldDevice>(std::make_shared<platform::audio::OfflineDevice>());
        OVAudioEngine::setSharedParts(
            {device, std::make_shared<platform::audio::FakeAudioSession>(), {}, {}, {}});
        return true;
    }();
    (void)set;
}

} // namespace

void loadSharedEngine()
{
    useSharedEngineParts();
    OVAudioEngine& engine = OVAudioEngine::shared();
    // Returns early once loaded, so later tests reuse the same session and graph instead of
    // setting them up again.
    if (engine.isLoaded)
        return;
    engine.setupSession();
    engine.setupAudioGraph();
    // ASSERT_TRUE in a void function only returns from this function on failure; the calling test
    // keeps running.
    ASSERT_TRUE(engine.isLoaded);
}

RecordingsFixture::RecordingsFixture()
{
    useSharedEngineParts();
    QDir().mkpath(platform::AppPaths::documents());
    clockScope = std::make_unique<platform::ui::ScopedUiClock>(clock);
    host = std::make_unique<platform::ui::Screen>();
    host->resize(390, 844);
    host->setBackgroundColor(Qt::white);
    host->show();
    host->loadViewIfNeeded();
    using namespace Aurivander::StoryboardIds;
    // The factory captures this and hands out pointers to fixture members through services(), so
    // the registration must be cleared by Storyboard::reset before the fixture is destroyed.
    platform::ui::Storyboard::registerScreen(kMainStoryboard, kPlayerScreen, [this] {
        return new Aurivander::PlayerViewController(OVAudioEngine::shared(), services());
    });
    // The transcription screen's inputs arrive as properties, which a plain screen keeps.
    platform::ui::Storyboard::registerScreen(kTranscriptionStoryboard, kTranscriptionScreen,
                                             [] { return new platform::ui::Screen; });
}

RecordingsFixture::~RecordingsFixture()
{
    closeAlerts();
    host.reset();
    settle();
    platform::ui::Storyboard::reset();
    clockScope.reset();
}

QString RecordingsFixture::documentsPath(const QString& name) const
{
    return QDir(platform::AppPaths::documents()).filePath(name);
}

QString RecordingsFixture::addRecording(const QString& name, double seconds, int ageSeconds)
{
    const QString path = documentsPath(name);
    EXPECT_TRUE(testing_support::writeM4aTone(path, 48000.0, 440.0, seconds)) << path.toStdString();
    QFile file(path);
    // If the file cannot be opened its time stays as written; with ageSeconds 3600 the
    // modification time is one hour before now.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                         QFileDevice::FileModificationTime);
    return path;
}

Aurivander::PlayerViewController::Services RecordingsFixture::services()
{
    Aurivander::PlayerViewController::Services s;
    s.app.pasteboard = &pasteboard;
    s.app.urlOpener = &opener;
    s.app.storeReview = &review;
    // Each player gets a fresh offline device at speed 1.0, separate from the shared engine's held
    // device.
    s.outputDevices = [] {
        auto device = std::make_unique<platform::audio::OfflineDevice>();
        device->setSpeed(1.0);
        return std::unique_ptr<platform::audio::AudioDevice>(std::move(device));
    };
    s.handToMasteringApp = [this](const QUrl& file, const QString& name, platform::ui::Screen&) {
        handedOver.emplace_back(file, name);
    };
    return s;
}

void RecordingsFixture::settle()
{
    clock.advance(0.35);
    testing_support::drainEvents();
    // Deferred deletes are sent last so widgets closed during the drained events are actually
    // destroyed before the test checks them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RecordingsFixture::finishFileWork()
{
    // An answer may hand over more (a rename refreshes the list and opens the file again): until none is
    // left.
    do {
        // Each pass waits until no disk work is pending, with a limit of 20000 per wait.
        EXPECT_TRUE(testing_support::waitUntil([] { return platform::DiskWork::pending() == 0; }, 20000));
        testing_support::drainEvents(); // the answers, then what they started (a dismissal's animation)
    } while (platform::DiskWork::pending() != 0);
    settle();
}

platform::ui::AlertController* RecordingsFixture::lastAlert()
{
    const auto alerts = platform::ui::AlertController::openAlerts();
    // The newest alert is the last one in openAlerts; with none open this gives nullptr.
    return alerts.isEmpty() ? nullptr : alerts.last();
}

bool RecordingsFixture::answer(const QString& action)
{
    platform::ui::AlertController* alert = lastAlert();
    // False both when no alert is open and when the alert rejects the action.
    return alert && alert->answer(action);
}

void RecordingsFixture::closeAlerts()
{
    for (auto* alert : platform::ui::AlertController::openAlerts())
        delete alert;
}

std::unique_ptr<OVAudioEngine> RecordingsFixture::recordingEngine(OVAudioEngine::Converter converter,
                                                                  double seconds)
{
    auto device = std::make_shared<platform::audio::OfflineDevice>();
    device->setSource({platform::audio::OfflineDevice::Signal::Sine, 440.0, 0.3f, 1, 0});
    device->setSpeed(4.0);
    auto engine = std::make_unique<OVAudioEngine>(OVAudioEngine::Parts{
        device, std::make_shared<platform::audio::FakeAudioSession>(), {}, std::move(converter), {}});
    engine->setupSession();
    engine->setupAudioGraph();
    EXPECT_TRUE(engine->isLoaded);
    // On a failed load the engine is still returned, unstarted, so the caller owns it; listening
    // and recording are skipped.
    if (!engine->isLoaded)
        return engine;
    engine->startListening(false);
    std::string error;
    EXPECT_TRUE(engine->recorder->record(error)) << error;
    // Waits until the recorded duration passes seconds; for 2.0 it needs more than 2.0, and the
    // engine is returned still recording.
    EXPECT_TRUE(testing_support::waitUntil([&] { return engine->recorder->recordedDuration() > seconds; }));
    return engine;
}

bool RecordingsFixture::screenshot(QWidget* widget, const QString& name)
{
    // The name gets a .png suffix.
    return testing_support::saveScreenshot(*widget, name + QStringLiteral(".png"));
}

} // namespace screens_test
