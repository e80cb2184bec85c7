#pragma once

#include "export/ov_published_base_view_controller.h"

namespace OVBasePackage {

class EmbeddedVideoPlayer;

// The result screen for a video file: the shared title and buttons, and an embedded player in the video's
// own proportions that shows the first picture and plays only when asked. Main thread only.
class OVVideoPublishedViewController : public OVPublishedBaseViewController
{
    Q_OBJECT

public:
    explicit OVVideoPublishedViewController(QWidget* parent = nullptr);

    QWidget* embedContainerView;
    EmbeddedVideoPlayer* embeddedViewController = nullptr; // present when the URL names a file
    double aspectRatio = 16.0 / 9.0;                      // width over height of the video
    bool hasPlayer = false;

    void viewDidLoad() override;
    void closeTapped() override;

protected:
    void pausePreview() override;
};

} // namespace OVBasePackage
