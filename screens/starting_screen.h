#pragma once

#include "platform/ui/screen.h"

#include <QTimer>

class QLabel;

namespace platform::ui {
class ActivityIndicator;
}

namespace Aurivander {

// What the window holds from its first frame until the app has composed: the app's background and, when
// the wait lasts (a disk or an audio server that takes its time), a spinner and what it waits for. It shows
// nothing the settings or the audio route could change. Main thread.
class StartingScreen : public platform::ui::Screen
{
    Q_OBJECT
public:
    // How long a start may take before the screen says what it waits for (a usual start is over by then,
    // and nothing flashes).
    static constexpr int kQuietMs = 1000;

    explicit StartingScreen(QWidget* parent = nullptr);

    // What the start waits for now, in words a person can read ("Reading your settings…").
    void setWaitingFor(const QString& text);
    QString waitingFor() const;
    // Whether the spinner and the words are shown (after kQuietMs).
    bool saysWhatItWaitsFor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    platform::ui::ActivityIndicator* spinner_ = nullptr;
    QLabel* label_ = nullptr;
    QTimer quiet_;
};

} // namespace Aurivander
