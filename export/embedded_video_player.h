#pragma once

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QVideoWidget;

namespace platform::ui {
class Button;
class ImageView;
class Slider;
} // namespace platform::ui

namespace OVBasePackage {

// The video result screen's player: the video in its own proportions with the controls under it (play and
// pause, the position, the elapsed and the remaining time). At rest it shows the video's first picture; it
// plays only when asked. Qt Multimedia plays the file into its video widget, which takes the picture's place
// once its first frame has come. Main thread.
class EmbeddedVideoPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit EmbeddedVideoPlayer(QWidget* parent = nullptr);
    ~EmbeddedVideoPlayer() override;

    // The file to play, its first picture (as it is shown) and its width over its height. Nothing plays.
    void setSource(const QUrl& url, const QImage& firstFrame, double aspectRatio);
    void setTint(const QColor& color); // the play sign and the played part of the position
    void play();
    void pause();
    void togglePlay();
    bool isPlaying() const;
    double position() const; // seconds
    double duration() const; // seconds; 0 until the file is read
    // Whether Qt Multimedia's picture has replaced the first picture.
    bool showsVideo() const;
    // Whether this machine has a media backend to play with (without one the first picture stays).
    bool canPlay() const;

    platform::ui::ImageView* poster;
    QVideoWidget* video;
    platform::ui::Button* playButton;
    platform::ui::Slider* positionSlider;
    QLabel* elapsedLabel;
    QLabel* remainingLabel;
    QMediaPlayer* player;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutPicture();
    void updateControls();

    QWidget* screen_;
    QAudioOutput* audio_;
    QColor tint_ = Qt::black;
    double aspectRatio_ = 16.0 / 9.0;
    bool dragging_ = false;
};

} // namespace OVBasePackage
