/*
 * Plays a video above a row of controls: play button, elapsed time, position slider, remaining
 * time. A black screen area holds a poster image and a QVideoWidget at one shared rectangle. The
 * widget stays hidden until the video sink delivers its first valid frame, and then it takes the
 * poster's place. Every player and slider signal leads to updateControls, which redraws all the
 * controls from the player's state. layoutPicture recomputes the picture rectangle whenever the
 * screen area resizes or a source is set. dragging_ keeps updateControls from moving the slider
 * while it is held.
 */
#include "export/embedded_video_player.h"

#include "engine/time_text.h"
#include "export/ov_published_base_view_controller.h"
#include "platform/core/console.h"
#include "platform/ui/slider.h"
#include "platform/ui/view.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>

namespace OVBasePackage {

namespace {

// The play glyph is drawn at three quarters of this, 33 pixels.
constexpr int kButtonSide = 44;

} // namespace

EmbeddedVideoPlayer::EmbeddedVideoPlayer(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    screen_ = new QWidget(this);
    screen_->setAutoFillBackground(true);
    QPalette black = screen_->palette();
    black.setColor(QPalette::Window, Qt::black);
    screen_->setPalette(black);
    screen_->setMinimumHeight(120);
    // A stretch of 1 gives the screen area all the column's spare height.
    column->addWidget(screen_, 1);
    // The screen area's resize, not this widget's, drives layoutPicture.
    screen_->installEventFilter(this);

    video = new QVideoWidget(screen_);
    video->setAspectRatioMode(Qt::KeepAspectRatio);
    video->setAccessibleName(QStringLiteral("Video"));
    video->hide(); // until its first frame has come: the first picture stands in
    // Poster and video sit in the screen area without a layout; only layoutPicture places them.
    poster = new platform::ui::ImageView(QImage(), screen_);
    poster->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    poster->setBackgroundColor(Qt::black);
    poster->setAccessibleName(QStringLiteral("First picture of the video"));

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    playButton = new platform::ui::Button(QString(), this);
    playButton->setFixedSize(kButtonSide, kButtonSide);
    elapsedLabel = new QLabel(QStringLiteral("00:00"), this);
    elapsedLabel->setAccessibleName(QStringLiteral("Elapsed time"));
    positionSlider = new platform::ui::Slider(this);
    // updateControls keeps the range at 0 to 1 until a duration is known, then uses the duration
    // in seconds.
    positionSlider->setRange(0.0, 1.0);
    positionSlider->setAccessibleName(QStringLiteral("Playback position"));
    remainingLabel = new QLabel(QStringLiteral("-00:00"), this);
    remainingLabel->setAccessibleName(QStringLiteral("Remaining time"));
    controls->addWidget(playButton);
    controls->addWidget(elapsedLabel);
    controls->addWidget(positionSlider, 1);
    controls->addWidget(remainingLabel);
    column->addLayout(controls);

    player = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    player->setAudioOutput(audio_);
    player->setVideoOutput(video);
    // A click on the picture lets Space play and pause; Tab stops at the named play button instead of at a
    // picture a screen reader could not name.
    setFocusPolicy(Qt::ClickFocus);

    connect(playButton, &platform::ui::Button::clicked, this, [this] { togglePlay(); });
    // Set on press and cleared on trackingEnded.
    connect(positionSlider, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
    connect(positionSlider, &platform::ui::Slider::valueChanged, this, [this](double seconds) {
        // Seconds to milliseconds: 2.5 becomes 2500.
        player->setPosition(static_cast<qint64>(seconds * 1000.0));
        updateControls();
    });
    connect(positionSlider, &platform::ui::Slider::trackingEnded, this, [this] {
        dragging_ = false;
        updateControls();
    });
    connect(player, &QMediaPlayer::positionChanged, this, [this] { updateControls(); });
    connect(player, &QMediaPlayer::durationChanged, this, [this] { updateControls(); });
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this] { updateControls(); });
    connect(player, &QMediaPlayer::errorOccurred, this, [](QMediaPlayer::Error, const QString& text) {
        platform::Console::print(QStringLiteral("The video cannot be played: ") + text);
    });
    // The video widget takes the first picture's place once it has a picture of its own.
    connect(video->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // Once the poster is hidden, showsVideo is true and every later frame returns here.
        if (!frame.isValid() || showsVideo())
            return;
        poster->hide();
        video->show();
        layoutPicture();
    });
    updateControls();
}

EmbeddedVideoPlayer::~EmbeddedVideoPlayer()
{
    // Stops playback and detaches the video widget before Qt deletes the child widgets.
    player->stop();
    player->setVideoOutput(nullptr);
}

void EmbeddedVideoPlayer::setSource(const QUrl& url, const QImage& firstFrame, double aspectRatio)
{
    // A ratio of zero or less keeps the previous one, 16:9 at first.
    if (aspectRatio > 0.0)
        aspectRatio_ = aspectRatio;
    poster->setImage(firstFrame);
    player->setSource(url); // read, not started
    layoutPicture();
    updateControls();
}

void EmbeddedVideoPlayer::setTint(const QColor& color)
{
    tint_ = color;
    positionSlider->setMinimumTrackTintColor(color);
    updateControls();
}

void EmbeddedVideoPlayer::play()
{
    player->play();
}

void EmbeddedVideoPlayer::pause()
{
    // A stopped player is left stopped rather than moved to paused.
    if (isPlaying())
        player->pause();
}

void EmbeddedVideoPlayer::togglePlay()
{
    if (isPlaying())
        pause();
    else
        play();
}

bool EmbeddedVideoPlayer::isPlaying() const
{
    return player->playbackState() == QMediaPlayer::PlayingState;
}

double EmbeddedVideoPlayer::position() const
{
    return static_cast<double>(player->position()) / 1000.0;
}

double EmbeddedVideoPlayer::duration() const
{
    return static_cast<double>(player->duration()) / 1000.0;
}

bool EmbeddedVideoPlayer::showsVideo() const
{
    // Only the first-frame handler hides the poster.
    return poster->isHidden();
}

bool EmbeddedVideoPlayer::canPlay() const
{
    return player->isAvailable();
}

bool EmbeddedVideoPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The picture follows the screen area, whose size the layout sets after this widget's own.
    if (watched == screen_ && event->type() == QEvent::Resize)
        layoutPicture();
    // The event is passed on, not consumed.
    return QWidget::eventFilter(watched, event);
}

void EmbeddedVideoPlayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        togglePlay();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EmbeddedVideoPlayer::layoutPicture()
{
    // The picture keeps the video's proportions inside the screen area, centred.
    const QRect area = screen_->rect();
    // Fit by width first. In a 400 by 300 area at 16:9, h is 225, so the frame is (0, 37, 400,
    // 225). In 400 by 150, h drops to 150 and w to 266, giving (66, 0, 266, 150).
    double w = area.width(), h = w / aspectRatio_;
    if (h > area.height()) {
        h = area.height();
        w = h * aspectRatio_;
    }
    const QRect frame(static_cast<int>((area.width() - w) / 2), static_cast<int>((area.height() - h) / 2),
                      static_cast<int>(w), static_cast<int>(h));
    poster->setGeometry(frame);
    video->setGeometry(frame);
}

void EmbeddedVideoPlayer::updateControls()
{
    const bool playing = isPlaying();
    playButton->setImage(playPauseGlyph(playing, tint_, kButtonSide * 0.75));
    playButton->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // Clamping keeps a position reported past the duration from giving a negative remaining time.
    const double length = std::max(0.0, duration());
    const double at = std::clamp(position(), 0.0, length);
    positionSlider->setEnabled(length > 0.0);
    // Disabled with no duration, so the 0 to 1 range only keeps the slider valid.
    positionSlider->setRange(0.0, length > 0.0 ? length : 1.0);
    // The thumb is not moved under the user's hand while it is held.
    if (!dragging_)
        positionSlider->setValue(at);
    // Both labels use the hour form when the video is an hour or longer, so they match.
    const bool withHours = length >= 3600.0;
    elapsedLabel->setText(Aurivander::clockText(at, withHours));
    // For example, at 90 s of a 200 s video the remaining label shows 110 s with a leading minus.
    remainingLabel->setText(QStringLiteral("-") + Aurivander::clockText(length - at, withHours));
}

} // namespace OVBasePackage
