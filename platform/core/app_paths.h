#pragma once

#include <QString>

#include <optional>

namespace platform {

// Where the app keeps its files. Every folder follows the XDG variables, so tests point them at a temporary
// directory. Each getter creates its folder when it is missing.
//   documents  $XDG_DATA_HOME/Aurivander/Documents   recordings, "recordings" raw files, "presets"
//   library    $XDG_DATA_HOME/Aurivander/Library
//   caches     $XDG_CACHE_HOME/Aurivander             the library's "Caches"
//   temporary  $XDG_CACHE_HOME/Aurivander/tmp         private to the user (0700): renders, transcripts
//   config     $XDG_CONFIG_HOME/Aurivander            user defaults, the user's Info.json
// Any thread.
class AppPaths
{
public:
    static QString documents();
    static QString library();
    static QString caches();
    // The private temporary folder; nothing when it is not a real folder of the user's with mode 0700 (a
    // link planted there, say), so that no caller ever writes or deletes through it.
    static std::optional<QString> temporary();
    static QString config();

    // Makes a folder (and its parents) and restricts it to its owner (mode 0700). False when it cannot be
    // made, or when what stands at path is not a real folder (a link, a file) or belongs to someone else.
    static bool makePrivateFolder(const QString& path);
};

} // namespace platform
