#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace OVBasePackage {

// The receiving side of the pasteboard hand-off between the maker's apps and the sharing apps: which incoming
// "<scheme>://addFromPaste?<name>" requests are taken, and how the pasted pieces become a file.
//
// The scheme only routes a request to its handler; it proves nothing about who sent it (any program can open
// any scheme). What a request can do is therefore kept harmless: the name is one safe file-name component,
// the file is written only inside the handler's own folder, and its size is bounded. Any thread.
class PasteImport
{
public:
    // The largest import written (the pasted pieces together).
    static constexpr qint64 kMaxBytes = qint64(1) << 30; // 1 GiB

    // The maker's app schemes whose requests are taken, besides the app's own callback scheme.
    static const QStringList& acceptedSchemes();

    // The file name a request asks for, when it is taken: the scheme is the callback scheme or one of
    // acceptedSchemes() (both compared without case), and the host starts with "addFromPaste" (without case:
    // a desktop hand-over may lower-case a URL's host). The name is the text between the first "?" and the
    // next "?" (or the end), else the host; it is percent-decoded and must be one safe file-name component.
    // Nothing for any other request.
    static std::optional<QString> requestedName(const QString& url, const QString& callbackScheme);

    // The host of url text as written ("addFromPaste" in "polivant://addFromPaste?x"); empty when none.
    static QString hostOf(const QString& url);

    // Writes pieces, in order, to folder/name, or to the next free name after it ("Take1_1.m4a") when
    // anything is at that name: nothing is ever replaced, and nothing outside folder is touched. Refuses an
    // unsafe name, no pieces or no bytes, and more than maxBytes in all. Returns the written path, or nothing
    // with the reason in error.
    static std::optional<QString> writePieces(const QString& folder, const QString& name,
                                              const QList<QByteArray>& pieces, QString& error,
                                              qint64 maxBytes = kMaxBytes);

    // Renames the file at path to the same name with extension added, or to the next free name after that
    // (never over a file). The new path, or nothing (the file stays where it was) when that fails.
    static std::optional<QString> addExtension(const QString& path, const QString& extension);
};

} // namespace OVBasePackage
