#include "menu/sibling_share.h"

#include "menu/base_services.h"
#include "menu/handoff_format.h"
#include "controls/maker_links.h"
#include "menu/menu_rows.h"
#include "platform/core/console.h"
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

namespace OVBasePackage {

using platform::ui::AlertController;
using platform::ui::Screen;

namespace {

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

// Shows the alert on presenter now or, when later, on a later turn of the main queue while it still exists.
void showAlert(Screen* presenter, bool later, const std::function<AlertController*()>& make)
{
    if (!presenter)
        return;
    if (!later) {
        presenter->presentAlert(make());
        return;
    }
    platform::MainQueue::post(presenter, [guard = QPointer<Screen>(presenter), make] {
        if (guard)
            guard->presentAlert(make());
    });
}

std::function<AlertController*()> somethingWentWrong(const QString& message)
{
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

bool SiblingShare::putOnPasteboard(const QString& path, Screen* presenter, bool later) const
{
    if (!QFileInfo::exists(path)) {
        showAlert(presenter, later,
                  somethingWentWrong(QStringLiteral("The file you try to share does not exist.")));
        return false;
    }
    if (QFileInfo(path).size() > HandOffFormat::kMaxFileBytes) {
        showAlert(presenter, later, somethingWentWrong(HandOffFormat::tooLargeText()));
        return false;
    }
    const auto pieces = HandOffFormat::chunksOfFile(path);
    if (!pieces) {
        showAlert(
            presenter, later,
            somethingWentWrong(QStringLiteral("Your recording was incorrectly exported. Pleas try again.")));
        return false;
    }
    const QString type =
        app_.medium == SiblingApp::Medium::Sound ? HandOffFormat::kAudioType : HandOffFormat::kMovieType;
    QList<platform::ui::PasteboardItem> items;
    items.reserve(pieces->size());
    for (const QByteArray& piece : *pieces)
        items.append(platform::ui::PasteboardItem{{type, piece}});
    BaseServices::pasteboard().setItems(items);
    return true;
}

bool SiblingShare::openApp(const SiblingApp& sibling, const QString& name, Screen* presenter)
{
    auto& opener = BaseServices::urlOpener();
    const std::pair<QString, QString> tries[] = {{sibling.firstFormat, sibling.firstNotice},
                                                 {sibling.secondFormat, sibling.secondNotice}};
    for (const auto& [format, notice] : tries) {
        if (format.isEmpty())
            continue;
        const QString url = HandOffFormat::requestUrl(format, name);
        if (opener.canOpen(url)) {
            if (!notice.isEmpty())
                platform::Console::print(notice);
            opener.open(url);
            return true;
        }
    }
    showAlert(presenter, false, [sibling] {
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
    if (!putOnPasteboard(url.toLocalFile(), presenter, false))
        return false;
    return openApp(app_, name, presenter);
}

bool SiblingShare::addVideo(const QUrl& url, const QString& name, Screen* presenter) const
{
    if (!putOnPasteboard(url.toLocalFile(), presenter, true))
        return false;
    // Opening waits for a later turn; it is skipped when the presenter has gone by then.
    platform::MainQueue::post(presenter, [app = app_, guard = QPointer<Screen>(presenter), name] {
        openApp(app, name, guard.data());
    });
    return true;
}

const SiblingApp& siblingApp(Sibling which)
{
    static const std::array<SiblingApp, 7> apps = [] {
        SiblingApp denoira =
            video(QStringLiteral("denoira"), QStringLiteral("Denoira"),
                  videoCopied(QStringLiteral("Get Denoira to immediately filter wind, hiss and "
                                             "other noise from your video.")));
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
