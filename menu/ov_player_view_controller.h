#pragma once

#include "platform/ui/screen.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform::ui {
class ImageView;
}

namespace OVBasePackage {

// Plays one video file inside a view. Main thread.
class OVPlayer
{
public:
    virtual ~OVPlayer() = default;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // The widget that shows the picture (null when the player shows none of its own).
    virtual QWidget* videoWidget() const = 0;

    // A player for the file at path: a media player where the desktop has one, else a player that keeps
    // the state and leaves the poster frame in view. Tests may install their own maker.
    using Maker = std::function<std::unique_ptr<OVPlayer>(const QString& path)>;
    static std::unique_ptr<OVPlayer> make(const QString& path);
    static void installMaker(Maker maker); // an empty maker restores the default

    // Makes the media framework's first use (its backend, the backend's plugin registry under the cache
    // folder, its device list) on a thread of its own, once, so that the first player, made on the main
    // thread, finds them ready instead of holding the window while a disk answers. Main thread.
    static void warmUp();
    // Whether the warm-up has ended. Any thread.
    static bool isWarm();
    // Runs then on the main thread once make() holds no window: at once when a maker is installed or the
    // framework is warm, else once the warm-up (started here if it was not) has ended, while context lives.
    // Main thread.
    static void whenReady(QObject* context, std::function<void()> then);
};

// The embedded player screen: the poster frame, with the player's picture over it once there is a player.
class OVPlayerViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    explicit OVPlayerViewController(QWidget* parent = nullptr);
    ~OVPlayerViewController() override;

    void setPlayer(std::unique_ptr<OVPlayer> player);
    OVPlayer* player() const { return player_.get(); }
    platform::ui::ImageView* posterView() const { return poster_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::ui::ImageView* poster_ = nullptr;
    std::unique_ptr<OVPlayer> player_;
};

} // namespace OVBasePackage
