#pragma once

#include "menu/paste_share_app.h"

namespace OVBasePackage {

// Audio to and from the audio sharing app ("audiosharecmd://addFromPaste?<name>"). Imports are written to
// the app's private temporary folder; a name without extension gets the one its bytes show. Main thread.
class AudioShare final : public PasteShare
{
public:
    AudioShare();
    static AudioShare& sharedInstance();

    // The imported file's path, or nothing.
    std::optional<QString> writeSoundImport(const QString& name) const;
    bool checkPendingImport(const QString& url, const std::function<void(const QString&)>& block) const;
};

} // namespace OVBasePackage
