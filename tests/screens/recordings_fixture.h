#pragma once

#include "engine/ov_audio_engine.h"
#include "platform/audio/audio_file_player.h"
#include "platform/services/fake_services.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/url_opener.h"
#include "screens/player_view_controller.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace platform::ui {
class AlertController;
}

namespace screens_test {

// A fresh install whose documents folder the test fills with real recordings, the shared engine over the
// offline device (held: no frames flow) and the scripted session, a hand-driven UI clock, recording fakes for
// the pasteboard, URL opener and store review, and a shown phone-sized screen to present from. The storyboard
// registry makes players with the services below and a plain screen in the transcription screen's place.
class RecordingsFixture
{
public:
    RecordingsFixture();
    ~RecordingsFixture();
    RecordingsFixture(const RecordingsFixture&) = delete;
    RecordingsFixture& operator=(const RecordingsFixture&) = delete;

    // An M4A tone of the given length in the documents folder, dated `age` seconds before now.
    QString addRecording(const QString& name, double seconds, int ageSeconds);
    QString documentsPath(const QString& name) const;

    // An engine of the test's own over the offline device (a sine at four times real time) with the given
    // converter, listening, its recorder recording until more than `seconds` are written.
    static std::unique_ptr<Aurivander::OVAudioEngine> recordingEngine(Aurivander::OVAudioEngine::Converter converter,
                                                                      double seconds);

    // Services for players: the fakes below, offline output devices at real time, a recording hand-off.
    Aurivander::PlayerViewController::Services services();

    // Steps the UI clock past a cross-dissolve and runs queued work.
    void settle();
    // Waits until the file work screens handed to the worker has ended, then runs its answers (and what
    // they hand over in turn).
    void finishFileWork();
    // The alert opened last (null when none is open), and answering it.
    static platform::ui::AlertController* lastAlert();
    static bool answer(const QString& action);
    static void closeAlerts();
    // Renders widget into <build>/screenshots/<name>.png; returns whether it was written.
    static bool screenshot(QWidget* widget, const QString& name);

    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    platform::ui::FakePasteboard pasteboard;
    platform::ui::FakeUrlOpener opener;
    platform::services::FakeStoreReview review;
    platform::ui::ManualUiClock clock;
    std::unique_ptr<platform::ui::ScopedUiClock> clockScope;
    std::unique_ptr<platform::ui::Screen> host;

    std::vector<std::pair<QUrl, QString>> handedOver;
};

// Turns the shared engine's graph on once per process (session, graph, silenced microphone).
void loadSharedEngine();

} // namespace screens_test
