#include "export/ov_audio_published_view_controller.h"

#include "engine/playback_engine.h"
#include "engine/time_text.h"
#include "platform/audio/device_factory.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace OVBasePackage {

using platform::Console;

namespace {

const QString kSubscriber = QStringLiteral("audioPublished");

OVAudioPublishedViewController::EngineMaker& engineMaker()
{
    static OVAudioPublishedViewController::EngineMaker maker;
    return maker;
}

// A preview's engine, on the file worker. Its device may wait for a sound server when it starts and when it
// stops, and its file for the disk: it is made, loaded and let go there, never on the main thread.
struct WorkerEngine
{
    std::shared_ptr<OVAudioEngine> engine;

    WorkerEngine() = default;
    explicit WorkerEngine(std::shared_ptr<OVAudioEngine> made) : engine(std::move(made)) {}
    WorkerEngine(WorkerEngine&& other) noexcept : engine(std::move(other.engine)) {}
    WorkerEngine& operator=(WorkerEngine&&) = delete;
    WorkerEngine(const WorkerEngine&) = delete;
    WorkerEngine& operator=(const WorkerEngine&) = delete;
    ~WorkerEngine() { letGo(std::move(engine)); }

    // any thread: the last hold on an engine ends on the file worker
    static void letGo(std::shared_ptr<OVAudioEngine> engine)
    {
        if (engine)
            platform::DiskWork::post([engine = std::move(engine)]() mutable { engine.reset(); });
    }
};

// file worker: the engine set up with the file loaded; none when the file cannot be played
WorkerEngine loadEngine(const OVAudioPublishedViewController::EngineMaker& maker, const QUrl& url)
{
    // The session stays out: the engine's notices would go to the worker, which runs no event loop.
    std::shared_ptr<OVAudioEngine> engine =
        maker ? maker()
              : std::make_shared<OVAudioEngine>(
                    OVAudioEngine::Parts{platform::audio::createSystemDevice(), nullptr, nullptr, nullptr});
    engine->setup();
    if (!engine->load(url)) {
        Console::print({QStringLiteral("Failed to create player:"), url.toString()});
        engine.reset(); // here, on the worker
    }
    return WorkerEngine(std::move(engine));
}

} // namespace

void OVAudioPublishedViewController::installEngineMaker(EngineMaker maker)
{
    engineMaker() = std::move(maker);
}

OVAudioPublishedViewController::OVAudioPublishedViewController(QWidget* parent)
    : OVPublishedBaseViewController(parent)
{
    audioView = new platform::ui::View(this);
    auto* panel = new QVBoxLayout(audioView);
    panel->setContentsMargins(12, 12, 12, 12);
    // A file name of up to 255 bytes, perhaps without a space: broken anywhere, a few lines at most.
    auto* name = new platform::ui::ElidedLabel(audioView);
    name->setMaxLines(3);
    filename = name;
    filename->setAlignment(Qt::AlignCenter);
    panel->addWidget(filename);
    auto* row = new QHBoxLayout;
    playButton = new platform::ui::Button(QString(), audioView);
    playButton->setFixedSize(44, 44);
    playButton->setAccessibleName(QStringLiteral("Play"));
    progressSlider = new platform::ui::Slider(audioView);
    progressSlider->setRange(0.0, 1.0);
    progressSlider->setAccessibleName(QStringLiteral("Position"));
    row->addWidget(playButton);
    row->addWidget(progressSlider, 1);
    panel->addLayout(row);
    auto* times = new QHBoxLayout;
    progressLabel = new QLabel(QStringLiteral("00:00"), audioView);
    durationLabel = new QLabel(QStringLiteral("00:00"), audioView);
    times->addWidget(progressLabel);
    times->addStretch(1);
    times->addWidget(durationLabel);
    panel->addLayout(times);
    previewArea()->addStretch(1);
    previewArea()->addWidget(audioView);
    previewArea()->addStretch(1);
    connect(playButton, &platform::ui::Button::clicked, this, [this] { playPauseTapped(); });
    connect(progressSlider, &platform::ui::Slider::valueChanged, this, [this] { sliderValueChanged(); });
    connect(progressSlider, &QSlider::sliderPressed, this, [this] { sliderStartDrag(); });
    connect(progressSlider, &QSlider::sliderReleased, this, [this] { sliderStopDrag(); });
}

OVAudioPublishedViewController::~OVAudioPublishedViewController()
{
    if (player)
        player->unsubscribe(kSubscriber);
    WorkerEngine::letGo(std::move(player));
}

void OVAudioPublishedViewController::viewDidLoad()
{
    OVPublishedBaseViewController::viewDidLoad();
    audioView->layer().borderColor = QColor(0xD1, 0xD1, 0xD6);
    audioView->layer().borderWidth = 1.0;
    audioView->layer().cornerRadius = 4.0;
    progressSlider->setMinimumTrackTintColor(buttonColor);
    const auto url = outputUrl();
    // An output that names no file gets no player: the preview stays at rest.
    filename->setText(url ? url->fileName() : QString());
    // Until the file worker has the engine ready, the preview offers nothing to press.
    playButton->setEnabled(false);
    progressSlider->setEnabled(false);
    refreshPlayerViews();
    if (!url) {
        Console::print({QStringLiteral("Failed to create player:"), QStringLiteral("no url")});
        showUnplayable();
        return;
    }
    platform::DiskWork::run(
        this, [maker = engineMaker(), url = *url] { return loadEngine(maker, url); },
        [this](WorkerEngine loaded) { playerLoaded(std::move(loaded.engine)); });
}

void OVAudioPublishedViewController::playerLoaded(std::shared_ptr<OVAudioEngine> engine)
{
    if (!engine) {
        showUnplayable();
        return;
    }
    player = std::move(engine);
    player->subscribe(OVAudioEngineEvent::playbackCompleted, kSubscriber,
                      [this] { audioPlayerDidFinishPlaying(); });
    playButton->setEnabled(true);
    progressSlider->setEnabled(true);
    refreshPlayerViews();
}

void OVAudioPublishedViewController::showUnplayable()
{
    // Say so rather than offer a play button that does nothing.
    filename->setText(platform::ui::baseText(QStringLiteral("This file cannot be played here.")));
    refreshPlayerViews();
}

bool OVAudioPublishedViewController::isPlaying() const
{
    return player && player->playerStatus() == 1;
}

void OVAudioPublishedViewController::refreshPlayerViews()
{
    updatePlayButton();
    updateProgressViews();
}

void OVAudioPublishedViewController::updatePlayButton()
{
    const bool playing = isPlaying();
    const QColor color = player ? buttonColor : QColor(0xC7, 0xC7, 0xCC); // greyed without a player
    playButton->setImage(playPauseGlyph(playing, color, playButton->height() * 0.75));
    playButton->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void OVAudioPublishedViewController::stopTimer()
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

void OVAudioPublishedViewController::playPauseTapped()
{
    if (!player)
        return;
    if (isPlaying()) {
        player->pause();
        stopTimer();
    } else {
        player->play();
        stopTimer(); // a timer left from an earlier play
        timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [this] { updateProgressViews(); });
        timer->start();
    }
    updatePlayButton();
}

QString OVAudioPublishedViewController::formatTime(float seconds, bool withHours)
{
    return Aurivander::clockText(static_cast<double>(seconds), withHours);
}

void OVAudioPublishedViewController::updateProgressViews()
{
    if (!player)
        return;
    const auto d = static_cast<float>(player->duration());
    const auto t = static_cast<float>(player->currentTime());
    if (!progressSlider->isSliderDown() && d > 0.0f)
        progressSlider->setValue(static_cast<double>(t / d));
    const bool withHours = showsHours(d);
    progressLabel->setText(formatTime(t, withHours));
    durationLabel->setText(formatTime(d, withHours));
}

void OVAudioPublishedViewController::sliderValueChanged()
{
    if (!player)
        return;
    const bool playing = isPlaying();
    if (playing)
        player->pause();
    player->setPlaybackTime(player->duration() * progressSlider->value());
    if (playing)
        player->play();
    updateProgressViews();
}

void OVAudioPublishedViewController::sliderStartDrag()
{
    shouldResume = isPlaying();
    if (shouldResume)
        player->pause();
}

void OVAudioPublishedViewController::sliderStopDrag()
{
    if (player && shouldResume)
        player->play();
}

void OVAudioPublishedViewController::audioPlayerDidFinishPlaying()
{
    refreshPlayerViews();
}

void OVAudioPublishedViewController::closeTapped()
{
    if (isPlaying())
        player->stop();
    stopTimer();
    OVPublishedBaseViewController::closeTapped();
}

} // namespace OVBasePackage
