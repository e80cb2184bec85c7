#include "export/ov_video_published_view_controller.h"

#include "platform/audio/m4a_codec.h"
#include "platform/core/console.h"
#include "platform/core/video_display_size.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"

#include <QPainter>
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
    QImage image(frame->rgb.data(), frame->width, frame->height, frame->width * 3, QImage::Format_RGB888);
    image = image.copy(); // the frame's bytes go away with it
    const auto shown = platform::videoDisplaySize(path);
    if (shown && (shown->width() > shown->height()) != (frame->width > frame->height))
        image = image.transformed(QTransform().rotate(90)); // a track turned by a quarter
    return image;
}

} // namespace

OVVideoPublishedViewController::OVVideoPublishedViewController(QWidget* parent)
    : OVPublishedBaseViewController(parent)
{
    embedContainerView = new QWidget(this);
    embedContainerView->setMinimumHeight(120);
    previewImage = new platform::ui::ImageView(QImage(), embedContainerView);
    previewImage->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    previewImage->setBackgroundColor(Qt::black);
    openButton = new platform::ui::Button(QString(), embedContainerView);
    openButton->setAccessibleName(QStringLiteral("Play video"));
    openButton->setToolTip(QStringLiteral("Opens the video in your video player"));
    previewArea()->addWidget(embedContainerView, 1);
    connect(openButton, &platform::ui::Button::clicked, this, [this] { openInPlayer(); });
}

void OVVideoPublishedViewController::viewDidLoad()
{
    OVPublishedBaseViewController::viewDidLoad();
    const auto url = outputUrl();
    hasPlayer = url.has_value();
    openButton->setVisible(hasPlayer);
    if (!url)
        return;
    if (const auto size = platform::videoDisplaySize(*url))
        aspectRatio = size->width() / size->height();
    previewImage->setImage(firstFrame(url->toLocalFile()));
    // The play sign over the preview.
    QImage sign(QSize(128, 128), QImage::Format_ARGB32_Premultiplied);
    sign.setDevicePixelRatio(2.0);
    sign.fill(Qt::transparent);
    QPainter painter(&sign);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 210));
    painter.drawEllipse(QRectF(2, 2, 60, 60));
    painter.setBrush(QColor(0, 0, 0, 200));
    const QPointF triangle[] = {{25, 18}, {47, 32}, {25, 46}};
    painter.drawPolygon(triangle, 3);
    painter.end();
    openButton->setImage(sign);
    layoutPreview();
}

void OVVideoPublishedViewController::openInPlayer()
{
    if (const auto url = outputUrl())
        urlOpener().open(url->toString(), [](bool opened) {
            if (!opened)
                Console::print(QStringLiteral("No video player could open the file"));
        });
}

void OVVideoPublishedViewController::resizeEvent(QResizeEvent* event)
{
    OVPublishedBaseViewController::resizeEvent(event);
    layoutPreview();
}

void OVVideoPublishedViewController::layoutPreview()
{
    // The picture keeps the video's proportions inside the container, centred.
    const QRect area = embedContainerView->rect();
    double w = area.width(), h = w / aspectRatio;
    if (h > area.height()) {
        h = area.height();
        w = h * aspectRatio;
    }
    const QRect frame(static_cast<int>((area.width() - w) / 2), static_cast<int>((area.height() - h) / 2),
                      static_cast<int>(w), static_cast<int>(h));
    previewImage->setGeometry(frame);
    openButton->setGeometry(QRect(frame.center() - QPoint(32, 32), QSize(64, 64)));
}

} // namespace OVBasePackage
