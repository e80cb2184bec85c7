#include "menu/ov_player_view_controller.h"

#include "menu/menu_storyboards.h"
#include "platform/ui/view.h"

#include <QThread>
#include <QTimer>

#include <atomic>
#include <utility>

#ifdef AUR_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoWidget>
#endif

namespace OVBasePackage {

namespace {

// Keeps the state; the poster frame stays in view.
class PosterPlayer final : public OVPlayer
{
public:
    void play() override { playing_ = true; }
    void pause() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }
    QWidget* videoWidget() const override { return nullptr; }

private:
    bool playing_ = false;
};

#ifdef AUR_HAVE_MULTIMEDIA
// Qt Multimedia's player, reading the file through a QFile so that resource files play as well.
class MediaPlayer final : public OVPlayer
{
public:
    explicit MediaPlayer(const QString& path) : file_(path)
    {
        video_ = new QVideoWidget;
        video_->setAspectRatioMode(Qt::KeepAspectRatio);
        player_.setVideoOutput(video_);
        if (file_.open(QIODevice::ReadOnly))
            player_.setSourceDevice(&file_, QUrl(QStringLiteral("oskira-promo.mp4")));
    }
    ~MediaPlayer() override
    {
        player_.stop();
        player_.setVideoOutput(nullptr);
        delete video_;
    }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    QWidget* videoWidget() const override { return video_; }

private:
    QFile file_;
    QMediaPlayer player_;
    QPointer<QVideoWidget> video_;
};
#endif

OVPlayer::Maker& maker()
{
    static OVPlayer::Maker installed;
    return installed;
}

std::atomic<bool> warm{false};

} // namespace

std::unique_ptr<OVPlayer> OVPlayer::make(const QString& path)
{
    if (maker())
        return maker()(path);
#ifdef AUR_HAVE_MULTIMEDIA
    return std::make_unique<MediaPlayer>(path);
#else
    (void)path;
    return std::make_unique<PosterPlayer>();
#endif
}

void OVPlayer::installMaker(Maker installed)
{
    maker() = std::move(installed);
}

void OVPlayer::warmUp()
{
    static bool started = false;
    if (std::exchange(started, true))
        return;
    // A thread that ends by itself; its object goes on the main thread once it has. Should the disk never
    // answer, it stays with the process and nothing waits for it.
    QThread* thread = QThread::create([] {
#ifdef AUR_HAVE_MULTIMEDIA
        // Qt Multimedia loads its backend on the first player, and its device list on the first ask for an
        // output (a preview's sound): the framework keeps both.
        const QMediaPlayer player;
        (void)QMediaDevices::defaultAudioOutput();
#endif
        warm.store(true, std::memory_order_release);
    });
    thread->setObjectName(QStringLiteral("media warm-up"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

bool OVPlayer::isWarm()
{
    return warm.load(std::memory_order_acquire);
}

void OVPlayer::whenReady(QObject* context, std::function<void()> then)
{
    if (maker() || isWarm()) {
        then();
        return;
    }
    warmUp();
    // The warm-up thread says nothing when it ends: a look every tenth of a second is soon enough for a
    // poster that is in view meanwhile.
    auto* look = new QTimer(context);
    look->setInterval(100);
    QObject::connect(look, &QTimer::timeout, context, [look, then = std::move(then)] {
        if (!isWarm())
            return;
        look->deleteLater();
        then();
    });
    look->start();
}

OVPlayerViewController::OVPlayerViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(Qt::black);
    poster_ =
        new platform::ui::ImageView(QImage(packageImagePath(QStringLiteral("oskira-promo-poster"))), this);
    poster_->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
}

OVPlayerViewController::~OVPlayerViewController() = default;

void OVPlayerViewController::setPlayer(std::unique_ptr<OVPlayer> player)
{
    player_ = std::move(player);
    if (QWidget* video = player_ ? player_->videoWidget() : nullptr) {
        video->setParent(this);
        video->setGeometry(rect());
        video->show();
    }
}

void OVPlayerViewController::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    poster_->setGeometry(rect());
    if (QWidget* video = player_ ? player_->videoWidget() : nullptr)
        video->setGeometry(rect());
}

} // namespace OVBasePackage
