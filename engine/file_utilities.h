#pragma once

#include <QString>

#include <optional>

namespace OVBasePackage {

// File chores of the maker's apps. Nothing is thrown: each failure prints one console line and the work goes
// on. Synchronous, on the caller's thread.
class OVFileUtilities
{
public:
    // Deletes everything inside the folder (the folder itself stays).
    static void clearFolder(const QString& folderPath);
    // Empties the app's own private temporary folder, and nothing else.
    static void clearTempFolder();
    // Empties the import cache, the folder "ImportCache" of the app's caches.
    static void clearCacheInputFolder();
    // Copies a file the user picked into the import cache, which then holds only that copy. The picked file is
    // never deleted, even when it already lies in the cache. Returns the copy's path.
    static std::optional<QString> copyToImportCache(const QString& sourcePath);

    static QString importCacheFolder();
};

} // namespace OVBasePackage
