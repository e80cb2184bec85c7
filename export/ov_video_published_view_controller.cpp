/*
 * Builds the video result screen: the constructor reserves a margin-free container in the base
 * screen's preview area, and viewDidLoad, after the base screen has loaded, fills it with an
 * embedded player for the output URL. The player is tinted with the button color, sized by the
 * video's displayed proportions and shows the first frame as a still. With no output URL,
 * hasPlayer stays false and no player is made, so pausePreview, which closeTapped calls before the
 * base close, does nothing.
 */
#include "export/ov_video_published_view_controller.h"

#include "export/embedded_video_player.h"
#include "platform/audio/m4a_codec.h"
#include "platform/core/console.h"
#include "platform/core/video_display_size.h"

#include <QVBoxLayout>

namespace OVBasePackage {

using platform::Console;

namespace {

// The video's first picture, turned as the video is shown; a null image when it cannot be read.
QImage firstFrame(const QString& path)
{
    std::string error;
    const auto frame = platform::audio::firstVideoFrame(path.toStdString(), error);
    if (!frame) {
        Console::print({QStringLiteral("No preview picture:"), QString::fromStdString(error)});
        return {};
    }
    // Rows are packed RGB, three bytes per pixel and width * 3 bytes per row, and the QImage only
    // wraps frame->rgb until it is copied.
    QImage image(frame->rgb.data(), frame->width, frame->height, frame->width * 3, QImage::Format_RGB888);
    image = image.copy(); // the frame's bytes go away with it
    const auto shown = platform::videoDisplaySize(path);
    // The frame is turned only when the display size and the decoded frame disagree on
    // orientation: a 1920x1080 frame shown as 1080x1920 is rotated 90 degrees, and a square counts
    // as not wider. With no display size the frame stays as decoded.
    if (shown && (shown->width() > shown->height()) != (frame->width > frame->height))
        image = image.transformed(QTransform().rotate(90)); // a track turned by a quarter
    return image;
}

} // namespace

OVVideoPublishedViewController::OVVideoPublishedViewController(QWidget* parent)
    : OVPublishedBaseViewController(parent)
{
    embedContainerView = new QWidget(this);
    // The container keeps at least 160 pixels of height, and the stretch factor 1 below gives it
    // the preview area's spare space.
    embedContainerView->setMinimumHeight(160);
    new QVBoxLayout(embedContainerView);
    embedContainerView->layout()->setContentsMargins(0, 0, 0, 0);
    previewArea()->addWidget(embedContainerView, 1);
}

void OVVideoPublishedViewController::viewDidLoad()
{
    OVPublishedBaseViewController::viewDidLoad();
    const auto url = outputUrl();
    // Set before the early return, so hasPlayer is false whenever no player is built.
    hasPlayer = url.has_value();
    if (!url)
        return;
    // When the display size cannot be read, the 16:9 default is kept.
    if (const auto size = platform::videoDisplaySize(*url))
        aspectRatio = size->width() / size->height();
    embeddedViewController = new EmbeddedVideoPlayer(embedContainerView);
    embeddedViewController->setTint(buttonColor);
    // The still comes from the URL's local file path, and is a null image when that frame cannot
    // be read.
    embeddedViewController->setSource(*url, firstFrame(url->toLocalFile()), aspectRatio);
    embedContainerView->layout()->addWidget(embeddedViewController);
}

void OVVideoPublishedViewController::pausePreview()
{
    if (embeddedViewController)
        embeddedViewController->pause();
}

void OVVideoPublishedViewController::closeTapped()
{
    // Playback is paused before the base screen runs its own close steps.
    pausePreview();
    OVPublishedBaseViewController::closeTapped();
}

} // namespace OVBasePackage
