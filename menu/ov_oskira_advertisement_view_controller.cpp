/*
 * A full-screen promotion screen with a video, a close button and a store-link action.
 * AspectContainer sizes one content widget to a width-to-height ratio, and the controller embeds
 * an OVPlayerViewController into that content through an "embed" segue. viewDidLoad sets the ratio
 * from the video file, then performs the segue. prepare gives the player screen its player once
 * the media framework is ready. viewDidAppear asks for playback half a second later, and playDue_
 * carries that request across to a player that arrives afterwards. Closing and the action both
 * pause the video first; the screen deletes itself once its dismissal completes.
 */
#include "menu/ov_oskira_advertisement_view_controller.h"

#include "menu/base_services.h"
#include "controls/maker_links.h"
#include "menu/menu_rows.h"
#include "menu/menu_storyboards.h"
#include "menu/ov_player_view_controller.h"
#include "menu/promotion_rule.h"
#include "platform/core/video_display_size.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace OVBasePackage {

using platform::ui::AlertController;

AspectContainer::AspectContainer(double ratio, QWidget* parent) : QWidget(parent), ratio_(ratio)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a parent layout derive this widget's height from its width through heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // content_ sits outside any layout of the container and is placed only by layoutContent; its
    // own layout holds the embedded screen.
    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool AspectContainer::setRatio(double ratio)
{
    // ratio_ is a divisor in heightForWidth and contentRect, so zero, negative, NaN and infinite
    // ratios are refused.
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return false;
    ratio_ = ratio;
    // updateGeometry makes the parent layout ask heightForWidth again; layoutContent runs directly
    // because the size may not change, so no resizeEvent would follow.
    updateGeometry();
    layoutContent();
    return true;
}

int AspectContainer::heightForWidth(int width) const
{
    // For example, a width of 320 at 16:9 gives lround(180.0) = 180.
    return static_cast<int>(std::lround(width / ratio_));
}

QSize AspectContainer::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

// Fits the width first and falls back to the height: 400x200 at 16:9 gives ch = 225 > 200, so ch =
// 200 and cw = 355.6, which rounds to QRect(22, 0, 356, 200).
QRect AspectContainer::contentRect() const
{
    const double w = width(), h = height();
    // Before the widget has a size, the content gets an empty rectangle.
    if (w <= 0.0 || h <= 0.0)
        return {};
    double cw = w, ch = w / ratio_;
    if (ch > h) {
        ch = h;
        cw = h * ratio_;
    }
    return QRect(static_cast<int>(std::lround((w - cw) / 2)), static_cast<int>(std::lround((h - ch) / 2)),
                 static_cast<int>(std::lround(cw)), static_cast<int>(std::lround(ch)));
}

void AspectContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void AspectContainer::layoutContent()
{
    content_->setGeometry(contentRect());
}

OVOskiraAdvertisementViewController::OVOskiraAdvertisementViewController(QWidget* parent)
    : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(0x10, 0x12, 0x1c));

    closeButton = new platform::ui::Button(QStringLiteral("Close"), this);
    closeButton->layer().cornerRadius = 16;
    closeButton->setFixedSize(88, 32);
    connect(closeButton, &QPushButton::clicked, this, &OVOskiraAdvertisementViewController::closeTapped);

    auto* title = new QLabel(QStringLiteral("Oskira"), this);
    auto* subtitle = new QLabel(QStringLiteral("Add AI generated artwork to your audio."), this);
    for (QLabel* label : {title, subtitle}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    QFont font = title->font();
    font.setPointSize(26);
    font.setBold(true);
    title->setFont(font);

    // 16:9 holds until viewDidLoad reads the video's own size.
    embedContainerView = new AspectContainer(16.0 / 9.0, this);

    actionButton = new platform::ui::Button(QStringLiteral("Get Oskira"), this);
    actionButton->layer().background = QColor(0xff, 0x77, 0xa8);
    actionButton->setTitleColor(platform::ui::readableTitleColor(actionButton->layer().background));
    actionButton->layer().cornerRadius = 22;
    actionButton->setFixedHeight(44);
    connect(actionButton, &QPushButton::clicked, this, &OVOskiraAdvertisementViewController::actionTapped);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 28);
    layout->setSpacing(14);
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addWidget(embedContainerView);
    layout->addStretch();
    layout->addWidget(actionButton);

    // The segue's factory makes a fresh player screen and puts it inside the container's content
    // widget.
    addSegue(
        QStringLiteral("embed"), platform::ui::Segue::Kind::Embed, [] { return new OVPlayerViewController; },
        embedContainerView->content());
}

QString OVOskiraAdvertisementViewController::storePage()
{
    // The first app labelled "Oskira" wins; with none, the page is an empty string.
    for (const OtherApp& app : otherApps())
        if (app.label == QLatin1String("Oskira"))
            return MakerLinks::storePage(app.appId);
    return {};
}

bool OVOskiraAdvertisementViewController::shouldPresent()
{
    // Whether the app's scheme can be opened is passed to PromotionRule as a sign that the app is
    // installed.
    return PromotionRule::isDue(BaseServices::urlOpener().canOpen(QStringLiteral("oskira://")));
}

void OVOskiraAdvertisementViewController::recordShowing(qint64 count)
{
    PromotionRule::recordShowing(count);
}

void OVOskiraAdvertisementViewController::presentIfNeeded(platform::ui::Screen& presenter)
{
    if (!shouldPresent())
        return;
    // The showing is counted before the screen is made.
    recordShowing(PromotionRule::shownCount() + 1);
    // Registration lets instantiate find the "OVAdvertisement" storyboard.
    registerMenuStoryboards();
    auto* screen = platform::ui::Storyboard::instantiate(QStringLiteral("OVAdvertisement"),
                                                         QStringLiteral("OskiraAdvertisement"));
    if (!screen)
        return;
    screen->setParent(&presenter); // freed with the presenter if it is never dismissed
    screen->hide();
    presenter.present(screen, true);
}

void OVOskiraAdvertisementViewController::viewDidLoad()
{
    Screen::viewDidLoad();
    closeButton->layer().borderColor = Qt::darkGray;
    closeButton->layer().borderWidth = 1;
    // The player and the sizing read the same file, so the proportions always match the video shown.
    if (const auto size = platform::videoDisplaySize(promoVideoPath()))
        embedContainerView->setRatio(size->width() / size->height());
    // Runs after the ratio is set, so the embedded screen is laid out at the video's proportions.
    performSegue(QStringLiteral("embed"));
}

void OVOskiraAdvertisementViewController::prepare(platform::ui::Segue& segue)
{
    Screen::prepare(segue);
    if (segue.identifier != QLatin1String("embed"))
        return;
    auto* player = qobject_cast<OVPlayerViewController*>(segue.destination);
    // Without the video file the player screen keeps only its poster, and embeddedViewController
    // stays null.
    if (!player || !QFile::exists(promoVideoPath()))
        return;
    embeddedViewController = player;
    // Until the media framework is ready (its first use waits on the disk and the sound server), the poster
    // is in view.
    OVPlayer::whenReady(player, [this, player] {
        // This may run at once or on a later timer tick; playDue_ catches a play request made by
        // viewDidAppear before then.
        player->setPlayer(OVPlayer::make(promoVideoPath()));
        if (playDue_ && player->player())
            player->player()->play();
    });
}

void OVOskiraAdvertisementViewController::viewDidAppear(bool animated)
{
    Screen::viewDidAppear(animated);
    QPointer<OVOskiraAdvertisementViewController> guard(this);
    // The guard covers a screen deleted within the half second, for example after a quick close.
    platform::ui::UiClock::current().schedule(0.5, this, [guard] {
        if (!guard)
            return;
        if (guard->embeddedViewController && guard->embeddedViewController->player())
            guard->embeddedViewController->player()->play();
        else
            guard->playDue_ = true;
    });
}

void OVOskiraAdvertisementViewController::pausePlayer()
{
    // Cleared so a player that becomes ready after closing does not start playing.
    playDue_ = false;
    if (embeddedViewController && embeddedViewController->player())
        embeddedViewController->player()->pause();
}

void OVOskiraAdvertisementViewController::dismissAndRelease()
{
    QPointer<OVOskiraAdvertisementViewController> guard(this);
    // Deletion waits for the dismissal to finish; the guard covers a screen already freed with its
    // presenter.
    dismiss(true, [guard] {
        if (guard)
            guard->deleteLater();
    });
}

void OVOskiraAdvertisementViewController::closeTapped()
{
    pausePlayer();
    dismissAndRelease();
}

void OVOskiraAdvertisementViewController::actionTapped()
{
    pausePlayer();
    const QString page = storePage();
    const auto link = BaseServices::linkUrl(page);
    // With no link, or one the device cannot open, the screen stays up, video paused, and shows
    // the alert.
    if (link && BaseServices::urlOpener().canOpen(*link)) {
        BaseServices::open(*link);
        dismissAndRelease();
        return;
    }
    auto* alert =
        new AlertController(QStringLiteral("Cannot Open Link"),
                            QStringLiteral("On this device, it's not possible to open app store links."));
    alert->addAction(QStringLiteral("Close"), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

} // namespace OVBasePackage
