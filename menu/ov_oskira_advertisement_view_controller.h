#pragma once

#include "platform/ui/screen.h"

#include <QSizeF>
#include <QString>

#include <optional>

class QLabel;

namespace platform::ui {
class Button;
}

namespace OVBasePackage {

class OVPlayerViewController;

// Keeps a child at a width-to-height ratio, as large as fits and centred.
class AspectContainer : public QWidget
{
    Q_OBJECT
public:
    explicit AspectContainer(double ratio, QWidget* parent = nullptr);
    double ratio() const { return ratio_; }
    // A ratio that is not finite or not positive is refused (the old one stays); returns whether it took.
    bool setRatio(double ratio);
    // The rectangle the content takes inside bounds.
    QRect contentRect() const;
    QWidget* content() const { return content_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();
    double ratio_;
    QWidget* content_ = nullptr;
};

// The full-screen promotion of the maker's artwork app: its video in an embedded player, a close button and
// an action that opens the app's store page. Shown at most once per installation, never when the app is
// installed. Main thread.
class OVOskiraAdvertisementViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    explicit OVOskiraAdvertisementViewController(QWidget* parent = nullptr);

    // Presents the promotion on presenter when it is due, and counts the showing.
    static void presentIfNeeded(platform::ui::Screen& presenter);
    static bool shouldPresent();
    static void recordShowing(qint64 count);
    // The sibling app's store page.
    static QString storePage();

    AspectContainer* embedContainerView = nullptr; // holds the video at its proportions
    platform::ui::Button* closeButton = nullptr;
    platform::ui::Button* actionButton = nullptr;
    OVPlayerViewController* embeddedViewController = nullptr;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void closeTapped();
    void escapePressed() override { closeTapped(); } // the video pauses and the screen is released
    void actionTapped();

protected:
    void prepare(platform::ui::Segue& segue) override;

private:
    void pausePlayer();
    void dismissAndRelease();

    bool playDue_ = false; // the video was to play before its player was ready
};

} // namespace OVBasePackage
