#pragma once

#include "export/ov_published_base_view_controller.h"

#include <QImage>

namespace platform::ui {
class ImageView;
}

namespace OVBasePackage {

// The result screen for a video file: the shared title and buttons, and a preview in the video's own
// proportions that shows its first frame and opens the file in the desktop's video player when tapped.
// Main thread only.
class OVVideoPublishedViewController : public OVPublishedBaseViewController
{
    Q_OBJECT

public:
    explicit OVVideoPublishedViewController(QWidget* parent = nullptr);

    QWidget* embedContainerView;
    platform::ui::ImageView* previewImage;
    platform::ui::Button* openButton; // over the preview: opens the file in the desktop's player
    double aspectRatio = 16.0 / 9.0;  // width over height of the container
    bool hasPlayer = false;           // the URL named a file to preview

    void viewDidLoad() override;
    void openInPlayer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPreview();
};

} // namespace OVBasePackage
