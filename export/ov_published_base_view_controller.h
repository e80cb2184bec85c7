#pragma once

#include "export/ov_published_button_config.h"
#include "platform/ui/screen.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace platform::services {
class PhotoLibrary;
class StoreReview;
} // namespace platform::services

namespace platform::ui {
class Button;
class Pasteboard;
class UrlOpener;
} // namespace platform::ui

namespace OVBasePackage {

class ActivityItemProvider;

// The play sign or the pause sign, in colour, for a square of side points (the previews' play buttons).
QImage playPauseGlyph(bool pause, const QColor& color, double side);

// What both result screens share: the title, up to six action buttons chosen by the caller, and their
// actions on the produced file (hand it to a sibling app, share it, save it to a folder, save it in the
// user's videos, transcribe it). Main thread only.
class OVPublishedBaseViewController : public platform::ui::Screen
{
    Q_OBJECT

public:
    // Hands the file to the sibling app of a hand-off case (oskira, polivant, tamberly, trevannamultitrack:
    // sound; denoira, lumbrose, glanzet: video). The sibling-app classes live beside these screens, so the
    // composition root installs them here; without one a hand-off is only logged. An empty one uninstalls.
    // Sound cases are called on the main thread; video cases on a worker thread (the presenter's guard was
    // made on the main thread: use the presenter there only).
    using SiblingHandOff = std::function<void(OVPublishedButtonConfig, const QUrl& url,
                                              const QString& exportName, QPointer<platform::ui::Screen> presenter)>;
    static void installSiblingHandOff(SiblingHandOff handOff);

    explicit OVPublishedBaseViewController(QWidget* parent = nullptr);

    std::optional<QString> customPageTitle;
    QColor buttonColor = Qt::black;
    QColor buttonTextColor = Qt::white;
    const ActivityItemProvider* sharingTextProvider = nullptr; // the caller keeps it alive
    std::function<void()> closeHandler = [] {};
    QString outputUrlString;
    QString exportName;
    std::vector<OVPublishedButtonConfig> buttonConfiguration;
    std::optional<QUrl> transcriptionUrl;
    QString transcriptionAppId;
    QString transcriptionBackendKey;
    std::array<platform::ui::Button*, 6> buttons{};
    platform::ui::Button* closeButton = nullptr;
    QLabel* titleLabel = nullptr;
    bool isSaved = false;

    // Services (null: the system's). The caller keeps ownership.
    void setServices(platform::services::PhotoLibrary* photos, platform::services::StoreReview* review,
                     platform::ui::Pasteboard* pasteboard, platform::ui::UrlOpener* opener);

    void viewDidLoad() override;
    // Button n (1 to 6) performs the n-th configured case; nothing when there is none.
    void buttonTapped(int n);
    virtual void closeTapped();
    virtual void performAction(OVPublishedButtonConfig config);
    virtual void saveInPhotos();
    virtual void saveToFiles();
    virtual void documentPickerDidPick(const QList<QUrl>& urls);
    virtual void share();

    // The produced file as a local file URL; none when outputUrlString does not name one.
    std::optional<QUrl> outputUrl() const;

protected:
    // The form's preview goes here, between the title and the buttons.
    QVBoxLayout* previewArea() const { return previewArea_; }
    // Pauses the form's preview before the file is handed on.
    virtual void pausePreview() {}
    void requestReviewLater();
    platform::ui::UrlOpener& urlOpener() const;

private:
    QVBoxLayout* previewArea_ = nullptr;
    platform::services::PhotoLibrary* photos_ = nullptr;
    platform::services::StoreReview* review_ = nullptr;
    platform::ui::Pasteboard* pasteboard_ = nullptr;
    platform::ui::UrlOpener* opener_ = nullptr;
};

} // namespace OVBasePackage
