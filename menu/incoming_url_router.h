#pragma once

#include <QString>

#include <functional>

namespace OVBasePackage {

// Where a URL the desktop hands the app (a command-line argument, or one forwarded by a second start) goes.
// An "addFromPaste" request becomes an import: the app's video callback scheme goes to VideoShare, its audio
// callback scheme to AudioShare, and the maker's app schemes to whichever medium the pasteboard holds (audio
// when it holds both or neither). The scheme only picks the handler; the handlers treat every request as
// untrusted. Main thread.
class IncomingUrlRouter
{
public:
    enum class Outcome {
        Imported, // a file was written; imported() has run
        Refused,  // not a request the app takes, or nothing could be written
    };

    // Called with the imported file's path.
    std::function<void(const QString& path)> imported = [](const QString&) {};

    Outcome route(const QString& url) const;
};

} // namespace OVBasePackage
