#pragma once

#include <QString>

#include <optional>

namespace platform {

// Where the app keeps its files. Every folder follows the XDG variables, so tests point them at a temporary
// directory. Each getter makes its folder the first time the folder is asked for (per path, so a test that
// moves the XDG variables gets new folders) and never again: a later call touches no disk, so the main
// thread may call the getters while the disk stalls. A folder removed later is made again by whoever
// writes into it (the recorder makes its own folder).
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
    // The documents folder's path, whether it has been made or not: touches no disk.
    static QString documentsPath();
    static QString library();
    // The library folder's path, whether it has been made or not: touches no disk.
    static QString libraryPath();
    static QString caches();
    // The private temporary folder; nothing when it is not a real folder of the user's with mode 0700 (a
    // link planted there, say), so that no caller ever writes or deletes through it. A worker's call looks
    // at the disk each time; the main thread's takes the folder makeFoldersInBackground() made and found
    // sound, touching no disk (and looks only before that has answered, or when it refused the folder).
    static std::optional<QString> temporary();
    // The private temporary folder's path, whether it has been made or not: touches no disk.
    static QString temporaryPath();
    static QString config();
    // The config folder's path, whether it has been made or not: touches no disk.
    static QString configPath();

    // main thread, at start-up: makes the documents folder with its raw recordings folder, the library, the
    // caches, the private temporary and the config folders, on a thread of its own, so that a disk that
    // stalls right then (or later) holds up neither the start nor the window. Calls of documents(),
    // library(), caches() and config() answer with the path at once from then on (whoever writes into a
    // folder under them makes it).
    static void makeFoldersInBackground();

    // Makes a folder (and its parents) and restricts it to its owner (mode 0700). False when it cannot be
    // made, or when what stands at path is not a real folder (a link, a file) or belongs to someone else.
    static bool makePrivateFolder(const QString& path);
};

} // namespace platform
