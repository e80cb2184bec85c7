#pragma once

#include "menu/paste_share_app.h"

namespace OVBasePackage {

// Video to and from the video sharing app ("videosharecmd://addFromPaste?<name>"). Imports are written to
// the library's "Caches/VideoShareSDK"; a name without extension gets "mov". Main thread.
class VideoShare final : public PasteShare
{
public:
    VideoShare();
    static VideoShare& sharedInstance();

    // The imported file, or nothing.
    std::optional<QUrl> writeSoundImport(const QString& name) const;
    bool checkPendingImport(const QString& url, const std::function<void(const QUrl&)>& block) const;
};

} // namespace OVBasePackage
