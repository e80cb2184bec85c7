#include "menu/ov_menu_view_controller.h"

#include "controls/overlay_helpers.h"
#include "menu/base_services.h"
#include "menu/menu_rows.h"
#include "menu/menu_storyboards.h"
#include "menu/ov_menu_cells.h"
#include "menu/ui_device_hardware.h"
#include "platform/core/app_paths.h"
#include "platform/core/disk_work.h"
#include "platform/core/info_list.h"
#include "platform/core/safe_file_name.h"
#include "platform/services/services.h"
#include "platform/ui/icons.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSysInfo>

#include <sys/statvfs.h>

#include <utility>

namespace OVBasePackage {

using platform::ui::alpha;
using platform::ui::baseText;
using platform::ui::setAlpha;

namespace {
constexpr double kShownBackgroundAlpha = 0.2;
constexpr int kCloseSize = 40;
} // namespace

OVMenuViewController::OVMenuViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    backgroundView = new platform::ui::View(this);
    backgroundView->setBackgroundColor(Qt::black);
    backgroundView->setAttribute(Qt::WA_TransparentForMouseEvents);

    panel_ = new platform::ui::View(this);
    static_cast<platform::ui::View*>(panel_)->setBackgroundColor(Qt::white);
    tblView = new OVMenuTable(panel_);
    tblView->setDataSource({
        [this] { return numberOfSections(); },
        [this](int section) { return numberOfRows(section); },
        [this](int section, int row) { return cellForRow(section, row); },
        [this](int section, int row) { didSelectRow(section, row); },
    });

    closeImage = new platform::ui::Button(QString(), this);
    closeImage->setAccessibleName(baseText(QStringLiteral("Close")));
    closeImage->layer().cornerRadius = kCloseSize / 2.0;
    connect(closeImage, &QPushButton::clicked, this, &OVMenuViewController::close);
}

void OVMenuViewController::viewDidLoad()
{
    Screen::viewDidLoad();
    setAlpha(backgroundView, 0.0);
    setMenuLeftOffset(-kPanelWidth);
    setAlpha(closeImage, 0.0);
    closeImage->setImage(platform::ui::Icons::image(packageImagePath(QStringLiteral("menu.close")),
                                                    QSizeF(kCloseSize, kCloseSize),
                                                    QColor(255, 255, 255, 230)));
    setupMenu();
    // The rows first, then the close symbol.
    if (OVMenuCell* first = tblView->cellAt(0, 0))
        first->setFocus(Qt::OtherFocusReason);
}

void OVMenuViewController::animateEntrance(bool, std::function<void()> done)
{
    animateTo(0.0, kShownBackgroundAlpha, 1.0, std::move(done));
}

void OVMenuViewController::animateExit(bool animated, std::function<void()> done)
{
    if (!animated) {
        done();
        return;
    }
    animateTo(-kPanelWidth, 0.0, 0.0, std::move(done));
}

void OVMenuViewController::close()
{
    QPointer<OVMenuViewController> guard(this);
    dismiss(true, [guard] {
        if (guard)
            guard->deleteLater();
    });
}

void OVMenuViewController::animateTo(double offset, double backgroundAlpha, double closeAlpha,
                                     std::function<void()> done)
{
    // A slide that has not ended (closed while sliding in) ends where it stands, and its end runs.
    if (slide_ != 0) {
        platform::ui::UiClock::current().cancel(slide_);
        slide_ = 0;
        if (auto previous = std::exchange(slideDone_, {}))
            if (auto finished = std::exchange(*previous, {}))
                finished();
    }
    const double fromOffset = menuLeftOffset_;
    const double fromBackground = alpha(backgroundView);
    const double fromClose = alpha(closeImage);
    auto slideDone = std::make_shared<std::function<void()>>(std::move(done));
    slideDone_ = slideDone;
    // No context: a slide ends (and what waits for it runs, a dismissal's completions among them) also when
    // the menu is destroyed on the way.
    QPointer<OVMenuViewController> guard(this);
    slide_ = platform::ui::UiClock::current().animate(
        kSlideSeconds, nullptr,
        [=](double t) {
            if (!guard)
                return;
            guard->setMenuLeftOffset(fromOffset + (offset - fromOffset) * t);
            setAlpha(guard->backgroundView, fromBackground + (backgroundAlpha - fromBackground) * t);
            setAlpha(guard->closeImage, fromClose + (closeAlpha - fromClose) * t);
        },
        [guard, slideDone] {
            if (guard && guard->slideDone_ == slideDone) {
                guard->slide_ = 0;
                guard->slideDone_.reset();
            }
            if (auto finished = std::exchange(*slideDone, {}))
                finished();
        });
}

int OVMenuViewController::panelWidth() const
{
    // kPanelWidth, narrower where the window leaves no room beside it for the close symbol.
    return std::clamp(width() - kCloseSize - 8, 0, static_cast<int>(kPanelWidth));
}

void OVMenuViewController::setMenuLeftOffset(double offset)
{
    menuLeftOffset_ = offset;
    const int panel = panelWidth();
    panel_->setGeometry(static_cast<int>(std::lround(offset)), 0, panel, height());
    // Beside the panel and inside the window, however narrow the window is.
    const int gap = std::clamp((width() - panel - kCloseSize) / 2, 4, 12);
    closeImage->setGeometry(static_cast<int>(std::lround(offset)) + panel + gap, 40, kCloseSize, kCloseSize);
}

void OVMenuViewController::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    backgroundView->setGeometry(rect());
    tblView->setGeometry(0, 44, panelWidth(), std::max(0, height() - 44));
    setMenuLeftOffset(menuLeftOffset_);
}

void OVMenuViewController::mouseReleaseEvent(QMouseEvent* event)
{
    // The area beside the panel (the dimmed background and the close symbol) closes the menu.
    if (event->button() == Qt::LeftButton && !panel_->geometry().contains(event->position().toPoint()))
        close();
}

void OVMenuViewController::setupMenu()
{
    MenuRowActions actions;
    actions.contactUs = [](OVMenuViewController* menu) {
        if (menu)
            menu->contactUs();
    };
    actions.tellAFriend = [](OVMenuViewController* menu) {
        if (menu)
            menu->tellAFriend();
    };
    actions.rateApp = [](OVMenuViewController* menu) {
        if (menu)
            menu->rateApp();
    };
    OVMenuConfiguration fields;
    fields.appIdFree = appIdFree;
    fields.appIdPro = appIdPro;
    fields.tutorialHandle = tutorialHandle;
    fields.tipsAndTricksHandle = tipsAndTricksHandle;
    fields.twitterHandle = twitterHandle;
    fields.facebookHandle = facebookHandle;
    fields.instagramHandle = instagramHandle;
    fields.tiktokHandle = tiktokHandle;
    fields.youtubeHandle = youtubeHandle;
    fields.customMenuItems = customMenuItems;
    MenuRows rows = buildMenuRows(fields, actions, [](const QString& name) {
        return platform::ui::Icons::image(packageImagePath(name), QSizeF(44, 44));
    });
    menuItems = std::move(rows.menuItems);
    appItems = std::move(rows.appItems);
    tblView->reloadData();
    // Tab runs through the rows and ends on the close symbol.
    for (int section = numberOfSections() - 1, row = 0; section >= 0; --section) {
        row = tblView->numberOfRows(section) - 1;
        if (OVMenuCell* last = row >= 0 ? tblView->cellAt(section, row) : nullptr) {
            QWidget::setTabOrder(last, closeImage);
            break;
        }
    }
}

int OVMenuViewController::numberOfSections() const
{
    return 2;
}

int OVMenuViewController::numberOfRows(int section) const
{
    return static_cast<int>(section == 0 ? menuItems.size() : appItems.size());
}

OVMenuCell* OVMenuViewController::cellForRow(int section, int row)
{
    const MenuItemPtr& item = (section == 0 ? menuItems : appItems).at(row);
    OVMenuCell* cell = tblView->dequeueReusableCell(item->cellIdentifier);
    if (auto* action = dynamic_cast<OVActionMenuItem*>(item.get())) {
        if (auto* actionCell = qobject_cast<OVActionMenuCell*>(cell)) {
            actionCell->showLine = action->showLine;
            actionCell->lineView->setVisible(action->showLine);
            actionCell->titleLabel->setText(action->label);
            actionCell->setAccessibleName(action->label);
        }
    } else if (auto* social = dynamic_cast<OVSocialMenuItem*>(item.get())) {
        if (auto* socialCell = qobject_cast<OVSocialMenuCell*>(cell)) {
            std::shared_ptr<OVMenuItem> keep = item;
            socialCell->twitterHandler = [keep, social] { social->openTwitter(); };
            socialCell->facebookHandler = [keep, social] { social->openFacebook(); };
            socialCell->instagramHandler = [keep, social] { social->openInstagram(); };
            socialCell->tiktokHandler = [keep, social] { social->openTiktok(); };
            socialCell->youtubeHandler = [keep, social] { social->openYoutube(); };
        }
    } else if (auto* app = dynamic_cast<OVAppMenuItem*>(item.get())) {
        if (auto* appCell = qobject_cast<OVAppMenuCell*>(cell)) {
            appCell->titleLabel->setText(app->label);
            appCell->subtitleLabel->setText(app->subLabel);
            appCell->iconView->setImage(app->image);
            appCell->setAccessibleName(app->label);
            appCell->setAccessibleDescription(app->subLabel);
        }
    }
    return cell;
}

void OVMenuViewController::didSelectRow(int section, int row)
{
    tblView->deselectRow(section, row, true);
    const QList<MenuItemPtr>& items = section == 0 ? menuItems : appItems;
    if (row < 0 || row >= items.size())
        return;
    MenuItemPtr item = items.at(row); // the row may rebuild the menu while it runs
    item->select(this);
}

void OVMenuViewController::rateApp()
{
    BaseServices::openLink(MakerLinks::reviewPage(isPro ? appIdPro : appIdFree));
}

void OVMenuViewController::tellAFriend()
{
    if (preparingShare_)
        return;
    // The text provider gives the text for the activity the user picks (a subject, say): it is asked again
    // once the choice is known; the sheet opens with what it gives for no activity in particular.
    const auto textFor = [text = tellAFriendtextProvider](const QString& activity) {
        QList<platform::ui::ShareSheet::Item> items;
        if (text) {
            const QVariant value = text->item(activity);
            if (value.canConvert<QString>() && !value.toString().isEmpty())
                items.append({QUrl(), value.toString()});
        }
        return items;
    };
    QImage image;
    if (tellAFriendImageProvider) {
        const QVariant value = tellAFriendImageProvider->item(QString());
        if (value.canConvert<QImage>())
            image = value.value<QImage>();
    }
    const QString file =
        appName.isEmpty() ? QStringLiteral("Recommendation.png") : appName + QStringLiteral(".png");
    if (image.isNull() || !platform::SafeFileName::isSafeComponent(file))
        return presentTellAFriend(textFor, std::nullopt);
    // The image goes to the private temporary folder, which a stalled disk may hold: the file worker writes
    // it, and the sheet opens once it has answered (without the image when it could not be written).
    preparingShare_ = true;
    platform::DiskWork::run(
        this,
        [image, file]() -> std::optional<QUrl> {
            const std::optional<QString> folder = platform::AppPaths::temporary();
            const QString path = folder ? QDir(*folder).filePath(file) : QString();
            if (path.isEmpty() || !image.save(path, "PNG"))
                return std::nullopt;
            return QUrl::fromLocalFile(path);
        },
        [this, textFor](const std::optional<QUrl>& written) {
            preparingShare_ = false;
            presentTellAFriend(textFor, written);
        });
}

void OVMenuViewController::presentTellAFriend(const ItemsFor& textFor, const std::optional<QUrl>& image)
{
    const auto itemsFor = [textFor, image](const QString& activity) {
        QList<platform::ui::ShareSheet::Item> items = textFor(activity);
        if (image)
            items.append({*image, QString()});
        return items;
    };
    auto* sheet = new platform::ui::ShareSheet(itemsFor(QString()), BaseServices::pasteboard(),
                                               BaseServices::urlOpener());
    sheet->setItemsForActivity(itemsFor);
    QPointer<OVMenuViewController> guard(this);
    sheet->setCompletion([guard](const QString& /*activity*/, bool completed) {
        if (!guard || !completed)
            return;
        ov_showCompletionOverlay(*guard,
                                 baseText(QStringLiteral("Thank you for sharing")) + QLatin1Char(' ') +
                                     guard->appName + QLatin1Char('!'),
                                 QString(), 2.0);
    });
    sheet->presentOver(this);
}

void OVMenuViewController::contactUs()
{
    auto& mail = BaseServices::mail();
    if (!mail.canSendMail()) {
        showAlert(*this, baseText(QStringLiteral("Email is not configured on this device")), std::nullopt);
        return;
    }
    collectSupportInfo([this](const QString& text) {
        platform::services::Mail::Message message;
        message.to = QStringList{MakerLinks::supportAddress()};
        message.subject = appName + QStringLiteral(" Support Question");
        message.body = withContactInfo(text, additionalContactUsInfo);
        // A mail program that does not start is said as a missing one is, not taken for a sent mail.
        BaseServices::mail().compose(message, [self = QPointer<OVMenuViewController>(this)](bool composing) {
            if (!composing && self)
                showAlert(*self, baseText(QStringLiteral("Email is not configured on this device")),
                          std::nullopt);
        });
    });
}

void OVMenuViewController::collectSupportInfo(std::function<void(const QString&)> completion)
{
    // The free space is the home folder's disk's to tell, which a network home may take long over: the file
    // worker asks, and the text is made once it has answered.
    platform::DiskWork::run(
        this, [] { return availableBytes(); },
        [this, completion = std::move(completion)](std::optional<qint64> available) {
            completion(supportInfoText(appVersionText(), UIDeviceHardware::platformString(),
                                       QSysInfo::prettyProductName(),
                                       OVBasePackage::freeSpaceText(available)));
        });
}

QString OVMenuViewController::appVersionText() const
{
    const auto& info = platform::InfoList::main();
    return OVBasePackage::appVersionText(info.string(QStringLiteral("CFBundleVersion")),
                                         info.string(QStringLiteral("CFBundleShortVersionString")));
}

std::optional<qint64> OVMenuViewController::availableBytes()
{
    // Asked of the file system that holds the home folder itself. QStorageInfo first looks the folder up in
    // the kernel's mount table, which has no entry for "/" inside a chroot (nor without /proc): it then
    // reports no volume, and the mail would say "Unknown" on a disk with room to spare.
    struct statvfs volume
    {
    };
    if (statvfs(QFile::encodeName(QDir::homePath()).constData(), &volume) != 0)
        return std::nullopt;
    return static_cast<qint64>(volume.f_bavail) * static_cast<qint64>(volume.f_frsize);
}

void OVMenuViewController::configure(const OVMenuConfiguration& configuration)
{
    isPro = configuration.isPro;
    appName = configuration.appName;
    appIdPro = configuration.appIdPro;
    appIdFree = configuration.appIdFree;
    tutorialHandle = configuration.tutorialHandle;
    tipsAndTricksHandle = configuration.tipsAndTricksHandle;
    twitterHandle = configuration.twitterHandle;
    facebookHandle = configuration.facebookHandle;
    instagramHandle = configuration.instagramHandle;
    tiktokHandle = configuration.tiktokHandle;
    youtubeHandle = configuration.youtubeHandle;
    customMenuItems = configuration.customMenuItems;
    tellAFriendtextProvider = configuration.tellAFriendTextProvider;
    tellAFriendImageProvider = configuration.tellAFriendImageProvider;
    additionalContactUsInfo = configuration.additionalContactUsInfo;
}

void presentMenu(platform::ui::Screen& presenter, const OVMenuConfiguration& configuration)
{
    registerMenuStoryboards();
    auto* menu = qobject_cast<OVMenuViewController*>(
        platform::ui::Storyboard::instantiateInitial(QStringLiteral("OVMenu")));
    if (!menu)
        return;
    menu->configure(configuration);
    menu->setParent(&presenter); // freed with the presenter if it is never closed
    menu->hide();
    presenter.present(menu, false);
}

} // namespace OVBasePackage
