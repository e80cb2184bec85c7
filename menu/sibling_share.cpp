/*
 * Builds the table of sibling apps and hands a media file to one of them. readItems turns the file
 * into pasteboard items typed by the sibling's medium, or into an alert message. addSound then
 * fills the pasteboard and calls openApp at once, while addVideo posts those steps to the main
 * queue. openApp tries the sibling's request formats in order and falls back to an alert offering
 * the store page. Alerts are built through factories, so they can be made later and only when a
 * presenter exists.
 */
#include "menu/sibling_share.h"

#include "menu/base_services.h"
#include "menu/handoff_format.h"
#include "controls/maker_links.h"
#include "menu/menu_rows.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/screen.h"
#include "platform/ui/url_opener.h"

#include <QFileInfo>
#include <QPointer>

#include <array>
#include <functional>
#include <utility>
#include <variant>

namespace OVBasePackage {

using platform::ui::AlertController;
using platform::ui::Screen;

namespace {

// The first entry of otherApps() with exactly this label gives the store page; no match gives an
// empty page.
QString storePageOf(const QString& label)
{
    for (const OtherApp& app : otherApps())
        if (app.label == label)
            return MakerLinks::storePage(app.appId);
    return {};
}

QString audioCopied(const QString& pitch)
{
    return QStringLiteral("Audio was copied and can now be pasted in other apps.\n\n") + pitch;
}

QString videoCopied(const QString& pitch)
{
    return QStringLiteral("Video was copied and can now be pasted in other apps.\n\n") + pitch;
}

SiblingApp sound(const QString& scheme, const QString& freeScheme, const QString& label,
                 const QString& message)
{
    const QString request = QStringLiteral("://addFromPaste?%@");
    return {SiblingApp::Medium::Sound,
            scheme + request,
            freeScheme.isEmpty() ? QString() : freeScheme + request,
            QStringLiteral("Get ") + label,
            message,
            storePageOf(label),
            {},
            {}};
}

SiblingApp video(const QString& scheme, const QString& label, const QString& message)
{
    const QString request = QStringLiteral("://addFromPaste?%@");
    return {SiblingApp::Medium::Video,
            scheme + QStringLiteral("pro") + request,
            scheme + request,
            QStringLiteral("Get ") + label,
            message,
            storePageOf(label),
            {},
            {}};
}

// Shows the alert on presenter, when there is one.
void showAlert(Screen* presenter, const std::function<AlertController*()>& make)
{
    // make runs only when there is a presenter, so no alert is built when none can show it.
    if (presenter)
        presenter->presentAlert(make());
}

std::function<AlertController*()> somethingWentWrong(const QString& message)
{
    // The message is copied into the factory, so it can be run later on the main queue after the
    // caller's strings are gone.
    return [message] {
        auto* alert = new AlertController(QStringLiteral("Something went wrong"), message);
        alert->addAction(QStringLiteral("Close"), AlertController::ActionStyle::Default);
        return alert;
    };
}

} // namespace

QString SiblingShare::escapeString(const QString& text)
{
    return HandOffFormat::escapeString(text);
}

std::variant<QList<platform::ui::PasteboardItem>, QString> SiblingShare::readItems(const QString& path) const
{
    // Existence and size are checked before the read, so an oversized file is never read.
    if (!QFileInfo::exists(path))
        return QStringLiteral("The file you try to share does not exist.");
    if (QFileInfo(path).size() > HandOffFormat::kMaxFileBytes)
        return HandOffFormat::tooLargeText();
    const auto pieces = HandOffFormat::chunksOfFile(path);
    if (!pieces)
        return QStringLiteral("Your recording was incorrectly exported. Pleas try again.");
    // The item type follows the medium, so a sound hand-off run through addVideo still carries the
    // audio type.
    const QString type =
        app_.medium == SiblingApp::Medium::Sound ? HandOffFormat::kAudioType : HandOffFormat::kMovieType;
    QList<platform::ui::PasteboardItem> items;
    items.reserve(pieces->size());
    for (const QByteArray& piece : *pieces)
        items.append(platform::ui::PasteboardItem{{type, piece}});
    return items;
}

bool SiblingShare::openApp(const SiblingApp& sibling, const QString& name, Screen* presenter)
{
    auto& opener = BaseServices::urlOpener();
    const std::pair<QString, QString> tries[] = {{sibling.firstFormat, sibling.firstNotice},
                                                 {sibling.secondFormat, sibling.secondNotice}};
    // The first format whose URL can be opened wins and ends the loop; empty formats are skipped,
    // so a sibling with one scheme gets one try.
    for (const auto& [format, notice] : tries) {
        if (format.isEmpty())
            continue;
        const QString url = HandOffFormat::requestUrl(format, name);
        if (opener.canOpen(url)) {
            if (!notice.isEmpty())
                platform::Console::print(notice);
            BaseServices::open(url);
            return true;
        }
    }
    // The sibling is copied into the alert factory, and the store page into the action, so neither
    // depends on the caller's objects.
    showAlert(presenter, [sibling] {
        auto* alert = new AlertController(sibling.alertTitle, sibling.alertMessage);
        alert->addAction(QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel);
        alert->addAction(QStringLiteral("Check it out!"), AlertController::ActionStyle::Default,
                         [page = sibling.storePage] { BaseServices::openLink(page); });
        return alert;
    });
    return false;
}

bool SiblingShare::addSound(const QUrl& url, const QString& name, Screen* presenter) const
{
    auto items = readItems(url.toLocalFile());
    if (const auto* problem = std::get_if<QString>(&items)) {
        showAlert(presenter, somethingWentWrong(*problem));
        return false;
    }
    BaseServices::pasteboard().setItems(std::get<QList<platform::ui::PasteboardItem>>(items));
    return openApp(app_, name, presenter);
}

bool SiblingShare::addVideo(const QUrl& url, const QString& name, QPointer<Screen> presenter) const
{
    // The file is read here, on the caller's thread (a worker, for a large video); the pasteboard, the
    // opening and the alerts belong to the main thread and follow there (an alert only while its presenter
    // exists).
    auto items = readItems(url.toLocalFile());
    if (const auto* problem = std::get_if<QString>(&items)) {
        // The QPointer is tested on the main thread when the task runs, so a presenter closed in
        // the meantime gets no alert.
        platform::MainQueue::post(nullptr, [presenter, make = somethingWentWrong(*problem)] {
            if (presenter)
                presenter->presentAlert(make());
        });
        return false;
    }
    // The init-capture copies the SiblingApp out of the reference app_, and the items are moved
    // in, so the posted task owns everything it uses.
    platform::MainQueue::post(nullptr, [app = app_, presenter, name,
                                        items = std::get<QList<platform::ui::PasteboardItem>>(std::move(items))] {
        BaseServices::pasteboard().setItems(items);
        openApp(app, name, presenter.data()); // the alerts need the presenter; opening does not
    });
    // True means only that the bytes were read; the pasteboard is set and the app opened later, on
    // the main thread.
    return true;
}

void SiblingSoundShare::handOffOnFileWorker(const QUrl& url, const QString& name,
                                            QPointer<Screen> presenter) const
{
    // The result of addVideo is dropped, and since this share's medium is Sound, the items get the
    // audio type.
    platform::DiskWork::post([this, url, name, presenter] { addVideo(url, name, presenter); });
}

const SiblingApp& siblingApp(Sibling which)
{
    // Built once, on the first call; the array's order has to follow the Sibling enum, because the
    // enum value is used as the index, so the third enumerator (value 2) picks the third entry.
    static const std::array<SiblingApp, 7> apps = [] {
        SiblingApp denoira =
            video(QStringLiteral("denoira"), QStringLiteral("Denoira"),
                  videoCopied(QStringLiteral("Get Denoira to immediately filter wind, hiss and "
                                             "other noise from your video.")));
        // Only this entry prints notices, one per scheme, before its URL is opened.
        denoira.firstNotice = QStringLiteral("Sending to Denoira Pro");
        denoira.secondNotice = QStringLiteral("Sending to Denoira Free");
        return std::array<SiblingApp, 7>{
            sound(QStringLiteral("polivantpro"), QStringLiteral("polivant"), QStringLiteral("Polivant"),
                  audioCopied(QStringLiteral("Get Polivant to immediately hear a boost in volume and overall "
                                             "sweetening of your audio."))),
            sound(
                QStringLiteral("tamberlypro"), QStringLiteral("tamberly"), QStringLiteral("Tamberly"),
                audioCopied(QStringLiteral("Get Tamberly to add cool reverb and delay effects your audio."))),
            sound(QStringLiteral("trmultitrack"), {}, QStringLiteral("Trevanna MultiTrack"),
                  audioCopied(
                      QStringLiteral("Get Trevanna MultiTrack to use your file as a master track in your "
                                     "new project."))),
            sound(QStringLiteral("oskira"), {}, QStringLiteral("Oskira"),
                  audioCopied(QStringLiteral("Get Oskira to add AI generated artwork to your audio."))),
            denoira,
            video(QStringLiteral("glanzet"), QStringLiteral("Glanzet"),
                  QStringLiteral("Get Glanzet to apply the final master touch to your video.")),
            video(QStringLiteral("lumbrose"), QStringLiteral("Lumbrose"),
                  videoCopied(
                      QStringLiteral("Get Lumbrose to apply cool reverb and delay effects to your video."))),
        };
    }();
    return apps[static_cast<std::size_t>(which)];
}

} // namespace OVBasePackage
