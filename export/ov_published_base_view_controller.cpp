/*
 * Builds the screen layout that both result forms share and carries out the buttons' actions on
 * the produced file. The constructor creates the close button, an elided title, the preview layout
 * and six buttons that forward to buttonTapped(i + 1). viewDidLoad styles and titles the
 * configured buttons and hides the rest. performAction first resolves outputUrl, then either calls
 * the installed sibling hand-off or uses the share, save-to-files, photos or transcription path; a
 * service left null in setServices falls back to a function-local system one. Asynchronous results
 * come back through MainQueue posts, guarded by a QPointer so that a screen already gone is
 * skipped.
 */
#include "export/ov_published_base_view_controller.h"

#include "controls/activity_item_provider.h"
#include "controls/overlay_helpers.h"
#include "export/ov_transcription_view_controller.h"
#include "platform/core/console.h"
#include "platform/core/main_queue.h"
#include "platform/core/text_excerpt.h"
#include "platform/services/services.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/document_picker.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/text.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace OVBasePackage {

using platform::Console;
using platform::ui::AlertController;
using platform::ui::baseText;
using platform::ui::Button;
using Config = OVPublishedButtonConfig;

namespace {

// How long the "shared" and "saved" confirmation overlays stay on screen.
constexpr double kCompletionOverlaySeconds = 1.0;
// Upper bound for the excerpt taken from customPageTitle.
constexpr qsizetype kMaxTitleCharacters = 300;

QString text(const char* english)
{
    return baseText(QLatin1String(english));
}

void alert(platform::ui::Screen& screen, const QString& title, const QString& message)
{
    auto* a = new AlertController(title, message);
    a->addAction(text("Close"), AlertController::ActionStyle::Default);
    screen.presentAlert(a);
}

// A function-local static: one hand-off shared by every screen, created on first use.
OVPublishedBaseViewController::SiblingHandOff& installedHandOff()
{
    static OVPublishedBaseViewController::SiblingHandOff handOff;
    return handOff;
}

} // namespace

// Drawn at twice the resolution. For example, side 20 gives a 40×40 pixel image with device pixel
// ratio 2, so it paints at 20×20 points; all the coordinates below are in points.
QImage playPauseGlyph(bool pause, const QColor& color, double side)
{
    const double ratio = 2.0;
    QImage image(QSize(static_cast<int>(side * ratio), static_cast<int>(side * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Two bars, each 0.2 of the side wide, starting at 0.2 and at 0.6, so the pair is centred with
    // a gap of 0.2 between them.
    if (pause) {
        painter.drawRoundedRect(QRectF(side * 0.2, side * 0.15, side * 0.2, side * 0.7), side * 0.04,
                                side * 0.04);
        painter.drawRoundedRect(QRectF(side * 0.6, side * 0.15, side * 0.2, side * 0.7), side * 0.04,
                                side * 0.04);
    } else {
        // A triangle pointing right, with its tip at mid-height (0.5) and its base 0.6 of the side
        // from its tip.
        QPainterPath path;
        path.moveTo(side * 0.25, side * 0.12);
        path.lineTo(side * 0.85, side * 0.5);
        path.lineTo(side * 0.25, side * 0.88);
        path.closeSubpath();
        painter.drawPath(path);
    }
    return image;
}

void OVPublishedBaseViewController::installSiblingHandOff(SiblingHandOff handOff)
{
    installedHandOff() = std::move(handOff);
}

OVPublishedBaseViewController::OVPublishedBaseViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(Qt::white);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(12);
    auto* bar = new QHBoxLayout;
    closeButton = new Button(QString(), this);
    closeButton->setTitleColor(QColor(10, 132, 255));
    closeButton->setMinimumSize(72, 44);
    bar->addWidget(closeButton);
    bar->addStretch(1);
    column->addLayout(bar);
    // The caller's title may be of any length: a few lines at most, never wider than the screen.
    auto* title = new platform::ui::ElidedLabel(this);
    title->setMaxLines(3);
    titleLabel = title;
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel->font();
    font.setPixelSize(22);
    font.setBold(true);
    titleLabel->setFont(font);
    column->addWidget(titleLabel);
    previewArea_ = new QVBoxLayout;
    column->addLayout(previewArea_, 1);
    // buttons has six slots; slot i reports n = i + 1, which buttonTapped turns back into an index
    // into buttonConfiguration.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new Button(QString(), this);
        button->setMinimumHeight(44);
        buttons[i] = button;
        column->addWidget(button);
        connect(button, &Button::clicked, this, [this, i] { buttonTapped(static_cast<int>(i) + 1); });
    }
    connect(closeButton, &Button::clicked, this, [this] { closeTapped(); });
}

void OVPublishedBaseViewController::setServices(platform::services::PhotoLibrary* photos,
                                                platform::services::StoreReview* review,
                                                platform::ui::Pasteboard* pasteboard,
                                                platform::ui::UrlOpener* opener)
{
    photos_ = photos;
    review_ = review;
    pasteboard_ = pasteboard;
    opener_ = opener;
}

platform::ui::UrlOpener& OVPublishedBaseViewController::urlOpener() const
{
    // Used when setServices left the opener null.
    static platform::ui::SystemUrlOpener system;
    return opener_ ? *opener_ : system;
}

void OVPublishedBaseViewController::viewDidLoad()
{
    closeButton->setText(text("Close"));
    closeButton->setAccessibleName(text("Close"));
    // The title stays empty unless customPageTitle is set.
    if (customPageTitle)
        titleLabel->setText(platform::textExcerpt(*customPageTitle, kMaxTitleCharacters));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Button* button = buttons[i];
        button->layer().borderColor = buttonColor;
        button->layer().borderWidth = 1.0;
        button->layer().cornerRadius = 4.0;
        button->setTitleColor(buttonTextColor);
        button->layer().background = buttonColor;
        // Buttons past the configured cases are hidden; for example, with two cases, buttons 3 to
        // 6 are hidden. Cases beyond the sixth never get a button.
        if (i < buttonConfiguration.size()) {
            const QString title = baseText(buttonTitle(buttonConfiguration[i]));
            button->setText(title);
            button->setAccessibleName(title);
        } else {
            button->hide();
        }
    }
}

std::optional<QUrl> OVPublishedBaseViewController::outputUrl() const
{
    const QUrl url(outputUrlString, QUrl::StrictMode);
    if (outputUrlString.isEmpty() || !url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return url;
}

void OVPublishedBaseViewController::buttonTapped(int n)
{
    // Out-of-range taps are ignored; for example, n = 3 with two configured cases does nothing.
    if (n < 1 || static_cast<std::size_t>(n) > buttonConfiguration.size())
        return;
    performAction(buttonConfiguration[static_cast<std::size_t>(n - 1)]);
}

void OVPublishedBaseViewController::performAction(OVPublishedButtonConfig config)
{
    const auto url = outputUrl();
    if (!url) {
        Console::print(QStringLiteral("no url"));
        return;
    }
    const QString link = url->toString();
    // Copied once: a worker keeps this copy even if installSiblingHandOff replaces the hand-off
    // while it runs.
    const SiblingHandOff installed = installedHandOff();
    // Runs at once on the main thread, with this screen as the presenter.
    const auto sound = [&](const QStringList& line) {
        Console::print(line);
        if (installed)
            installed(config, *url, exportName, this);
        else
            Console::print(QStringLiteral("No sibling-app hand-off is installed"));
    };
    // A video hand-off reads the whole file: it runs on a worker while the overlay shows, so the screen
    // keeps painting. The overlay goes on the main thread once the worker is done.
    const auto video = [&](const char* log, bool reachesAnApp) {
        // The overlay goes up before the worker starts and comes down only through the post below.
        ov_showLoadingOverlay(*this, text("Exporting"), false);
        const QPointer<platform::ui::Screen> presenter(this); // made here, used on the main thread only
        // Everything is captured by value because the task outlives this call. When reachesAnApp
        // is false the hand-off is not passed, so only the line is logged.
        QThreadPool::globalInstance()->start([presenter, installed = reachesAnApp ? installed : nullptr,
                                              reachesAnApp, config, url = *url, name = exportName,
                                              line = QStringList{QLatin1String(log), link}] {
            Console::print(line);
            if (installed)
                installed(config, url, name, presenter);
            else if (reachesAnApp)
                Console::print(QStringLiteral("No sibling-app hand-off is installed"));
            // No context object is given here; the presenter guard, checked on the main thread,
            // decides whether the overlay is hidden.
            platform::MainQueue::post(nullptr, [presenter] {
                if (presenter)
                    ov_hideLoadingOverlay(*presenter, false);
            });
        });
    };
    switch (config) {
    case Config::oskira:
        return sound({QStringLiteral("Sending to Oskira:"), link});
    case Config::polivant:
        return sound({QStringLiteral("Sending to Polivant:"), link, exportName});
    case Config::tamberly:
        return sound({QStringLiteral("Sending to Tamberly:"), link});
    case Config::trevannamultitrack:
        return sound({QStringLiteral("Sending to TRMT:"), link});
    case Config::denoira:
        return video("Sending to Denoira:", true);
    case Config::lumbrose:
        return video("Sending to Lumbrose:", true);
    case Config::glanzet:
        return video("Sending to Glanzet:", true);
    case Config::trevannavideo:
        return video("Sending to Trevanna Video [not available yet]:", false);
    case Config::trevannacamera:
        return video("Sending to TrevannaCamera [not available yet]:", false);
    case Config::trevanna:
        Console::print({QStringLiteral("Sending to Trevanna [not available yet]:"), link});
        return;
    case Config::aurivander:
        Console::print({QStringLiteral("Sending to Aurivander [not available yet]:"), link});
        return;
    case Config::share:
        return share();
    case Config::saveToDisk:
        return saveToFiles();
    case Config::saveInPhotos:
        return saveInPhotos();
    case Config::transcribeFromAudio:
    case Config::transcribeFromVideo:
        // The preview is paused before the transcription screen is presented over it.
        pausePreview();
        presentTranscription(*this, transcriptionAppId, transcriptionBackendKey, transcriptionUrl,
                             buttonColor, buttonTextColor);
        return;
    }
}

void OVPublishedBaseViewController::requestReviewLater()
{
    // Posted, so the review request runs after the current event, and only if the screen still
    // exists.
    QPointer<OVPublishedBaseViewController> self(this);
    platform::MainQueue::post(this, [self] {
        if (!self)
            return;
        // Used when setServices left the review service null.
        static platform::services::ConsoleStoreReview system;
        (self->review_ ? *self->review_ : static_cast<platform::services::StoreReview&>(system))
            .requestReview();
    });
}

void OVPublishedBaseViewController::share()
{
    const auto url = outputUrl();
    if (!url)
        return;
    pausePreview();
    // The file is always the first item; the text placeholder is added only when a provider is
    // set.
    QList<platform::ui::ShareSheet::Item> items{{*url, QString()}};
    if (sharingTextProvider)
        items.append({QUrl(), sharingTextProvider->placeholderItem().toString()});
    static platform::ui::SystemPasteboard systemPasteboard;
    auto* sheet =
        new platform::ui::ShareSheet(items, pasteboard_ ? *pasteboard_ : systemPasteboard, urlOpener());
    QPointer<OVPublishedBaseViewController> self(this);
    // A dismissed or failed share shows nothing. A completed one is posted back so that the
    // overlay and the review request run on the screen only if it still exists.
    sheet->setCompletion([self](const QString&, bool completed) {
        if (!completed || !self)
            return;
        platform::MainQueue::post(self, [self] {
            if (!self)
                return;
            ov_showCompletionOverlay(*self, text("Your File was Shared!"), QString(),
                                     kCompletionOverlaySeconds);
            self->requestReviewLater();
        });
    });
    sheet->presentOver(this);
}

void OVPublishedBaseViewController::saveToFiles()
{
    // Unlike share, this pauses the preview even when there is no URL and nothing else happens.
    pausePreview();
    const auto url = outputUrl();
    if (!url)
        return;
    auto* picker = new platform::ui::DocumentExportPicker(*url);
    QPointer<OVPublishedBaseViewController> self(this);
    picker->didPick = [self](const QList<QUrl>& urls) {
        if (self)
            self->documentPickerDidPick(urls);
    };
    picker->presentOver(this);
}

void OVPublishedBaseViewController::documentPickerDidPick(const QList<QUrl>& urls)
{
    // An empty pick is reported as a failure and gives no confirmation.
    if (urls.isEmpty()) {
        auto* a = new AlertController(text("Document Picker Selection Failed"),
                                      text("No URLS were returned from the document picker"));
        a->addAction(text("Close"), AlertController::ActionStyle::Cancel);
        presentAlert(a);
        return;
    }
    QPointer<OVPublishedBaseViewController> self(this);
    platform::MainQueue::post(this, [self] {
        if (!self)
            return;
        ov_showCompletionOverlay(*self, text("Your File is Saved!"), QString(), kCompletionOverlaySeconds);
        self->requestReviewLater();
    });
}

void OVPublishedBaseViewController::saveInPhotos()
{
    pausePreview();
    const auto url = outputUrl();
    if (!url)
        return;
    // isSaved is set only after a successful save, so a second tap after success gets this alert
    // instead of another save.
    if (isSaved) {
        alert(*this, text("You already saved this video in your Photos."), QString());
        return;
    }
    Console::print({QStringLiteral("Video URL:"), url->toString()});
    static platform::services::FolderPhotoLibrary system;
    platform::services::PhotoLibrary& photos = photos_ ? *photos_ : system;
    QPointer<OVPublishedBaseViewController> self(this);
    // The result is handled on the main queue and is dropped if the screen is gone.
    photos.saveVideo(url->toLocalFile(), [self](bool saved, const QString& error) {
        platform::MainQueue::post(self, [self, saved, error] {
            if (!self)
                return;
            if (saved) {
                self->isSaved = true;
                ov_showCompletionOverlay(*self, text("Saved in Photos!"), QString(),
                                         kCompletionOverlaySeconds);
                return;
            }
            Console::print(error.isEmpty() ? QStringLiteral("something went wrong") : error);
            // Removes any loading overlay still shown before the failure alert is presented.
            ov_hideLoadingOverlay(*self, true);
            alert(*self, text("Failed to store video"),
                  error.isEmpty() ? text("Something went wrong") : error);
        });
    });
}

void OVPublishedBaseViewController::closeTapped()
{
    // closeHandler runs before the dismiss starts. The screen deletes itself only after the
    // dismiss has finished and only if it still exists.
    closeHandler();
    QPointer<OVPublishedBaseViewController> self(this);
    dismiss(true, [self] {
        if (self)
            self->deleteLater(); // each presentation makes a new screen
    });
}

} // namespace OVBasePackage
