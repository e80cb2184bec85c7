/*
 * Tests PasteImport's static helpers. requestedName decides whether an incoming URL is an import
 * request and which file name it asks for. writePieces joins pasted byte pieces into one new file
 * inside a folder, and addExtension renames a file to carry an extension. The tests pin the rules
 * both writers keep: an existing file, link or folder is never replaced but gets the next free
 * "_N" name, nothing outside the folder is written, size is bounded, and an empty paste writes
 * nothing. Each test makes its own QTemporaryDir, so no files are shared between tests.
 */
#include "menu/paste_import.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using OVBasePackage::PasteImport;

namespace {

using testing_support::readBytes;

// ASSERT_TRUE inside a void helper returns only from this helper, so on a failed write the calling
// test goes on and fails at its later checks instead.
void writeFile(const QString& path, const QByteArray& content)
{
    ASSERT_TRUE(testing_support::writeBytes(path, content));
}

} // namespace

TEST(PasteImport, WhichRequestsAreTakenAndTheNameTheyAskFor)
{
    // Passed as the second argument of requestedName; URLs under this scheme are taken just like
    // the maker's schemes.
    const QString callback = QStringLiteral("aurivander.audioshare");
    // Each row pairs a URL with the name requestedName must return; std::nullopt means the request
    // is refused.
    const struct
    {
        const char* url;
        std::optional<QString> name;
    } cases[] = {
        // Schemes: the maker's apps and the app's own callback scheme, without case.
        {"polivant://addFromPaste?Take1.m4a", QStringLiteral("Take1.m4a")},
        {"denoira://addFromPaste?Clip", QStringLiteral("Clip")},
        {"oskirapro://addFromPaste?Clip", QStringLiteral("Clip")},
        {"aurivander.audioshare://addFromPaste?Take1.m4a", QStringLiteral("Take1.m4a")},
        {"Polivant://addFromPaste?Take1.m4a", QStringLiteral("Take1.m4a")},
        {"stranger://addFromPaste?Take1.m4a", std::nullopt},
        {"other.audioshare://addFromPaste?Take1.m4a", std::nullopt},
        {"polivant:addFromPaste?Take1.m4a", std::nullopt},
        // The host: a prefix, without case; anything else is refused.
        {"polivant://addfrompaste?Take1.m4a", QStringLiteral("Take1.m4a")},
        {"polivant://addFromPasteboard?Take1.m4a", QStringLiteral("Take1.m4a")},
        {"polivant://PastedAudio", std::nullopt},
        {"polivant://import?Take1.m4a", std::nullopt},
        // Name extraction: between the first "?" and the next, else the host; percent-decoded.
        {"polivant://addFromPaste", QStringLiteral("addFromPaste")},
        {"polivant://addFromPaste?My%20Talk.m4a", QStringLiteral("My Talk.m4a")},
        {"polivant://addFromPaste?Take1.m4a?extra", QStringLiteral("Take1.m4a")},
        {"polivant://addFromPaste?", std::nullopt},
        {"polivant://addFromPaste??Take1.m4a", std::nullopt},
        // Names that would leave the folder or are no file name.
        {"polivant://addFromPaste?..", std::nullopt},
        {"polivant://addFromPaste?%2E%2E", std::nullopt},
        {"polivant://addFromPaste?../escape.m4a", std::nullopt},
        {"polivant://addFromPaste?..%2Fescape.m4a", std::nullopt},
        {"polivant://addFromPaste?%2Fetc%2Fpasswd", std::nullopt},
        {"polivant://addFromPaste?a%00b", std::nullopt},
    };
    // The URL is streamed into the failure message so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(PasteImport::requestedName(QString::fromLatin1(c.url), callback), c.name) << c.url;

    // The prefix plus 256 'a' characters gives a requested name 256 characters long, which must be
    // refused.
    const QString tooLong = QStringLiteral("polivant://addFromPaste?") + QString(256, QLatin1Char('a'));
    EXPECT_EQ(PasteImport::requestedName(tooLong, callback), std::nullopt);
    // Without a callback scheme only the maker's schemes are taken.
    EXPECT_EQ(PasteImport::requestedName(QStringLiteral("aurivander.audioshare://addFromPaste?x"), QString()),
              std::nullopt);
    // Pins the size of the accepted scheme list, so adding or dropping a scheme means updating
    // this count.
    EXPECT_EQ(PasteImport::acceptedSchemes().size(), 22);
}

TEST(PasteImport, PiecesAreWrittenInOrderAndNeverReplaceAFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Import"));
    QString error;
    const QList<QByteArray> first{QByteArray("old")};
    // The "Import" folder does not exist yet, so this first write must create it.
    ASSERT_TRUE(PasteImport::writePieces(folder, QStringLiteral("Take1.m4a"), first, error));

    // Pieces of 5, 0, 3 and 1 bytes join to "aaaaa" + "" + "bcd" + "e" = "aaaaabcde". The empty
    // piece in the middle adds nothing and does not stop the write.
    const QList<QByteArray> pieces{QByteArray(5, 'a'), QByteArray(), QByteArray("bcd"), QByteArray(1, 'e')};
    const auto path = PasteImport::writePieces(folder, QStringLiteral("Take1.m4a"), pieces, error);
    ASSERT_TRUE(path) << error.toStdString();
    // "Take1.m4a" is taken by the first write, so "_1" goes in before the extension.
    EXPECT_EQ(*path, QDir(folder).filePath(QStringLiteral("Take1_1.m4a")));
    EXPECT_EQ(readBytes(*path), QByteArray("aaaaabcde"));
    EXPECT_EQ(readBytes(QDir(folder).filePath(QStringLiteral("Take1.m4a"))), QByteArray("old"));
    // Listing hidden files as well proves the write left no partial or temporary file next to the
    // result.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Take1.m4a"), QStringLiteral("Take1_1.m4a")}));
}

TEST(PasteImport, NothingOutsideTheFolderIsTouched)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Import"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The sentinel lies in the parent of the import folder, where a name that escapes the folder
    // would land.
    const QString sentinel = dir.filePath(QStringLiteral("sentinel.m4a"));
    writeFile(sentinel, "keep me");
    const QList<QByteArray> pieces{QByteArray("intruder")};

    QString error;
    // Parent traversal, the bare "..", an empty name and an absolute path are each refused
    // outright rather than renamed.
    for (const QString& name :
         {QStringLiteral("../sentinel.m4a"), QStringLiteral(".."), QString(), QStringLiteral("/tmp/x")})
        EXPECT_FALSE(PasteImport::writePieces(folder, name, pieces, error)) << name.toStdString();

    // A link inside the folder that points out is neither written through nor replaced: the import takes
    // the next name.
    ASSERT_TRUE(QFile::link(sentinel, QDir(folder).filePath(QStringLiteral("link.m4a"))));
    // "link.m4a" already exists as a symlink to the sentinel, so the name counts as taken.
    const auto linked = PasteImport::writePieces(folder, QStringLiteral("link.m4a"), pieces, error);
    ASSERT_TRUE(linked);
    EXPECT_EQ(*linked, QDir(folder).filePath(QStringLiteral("link_1.m4a")));
    // The result is a regular file, so the link was not followed or copied.
    EXPECT_FALSE(QFileInfo(*linked).isSymLink());
    EXPECT_EQ(readBytes(*linked), QByteArray("intruder"));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("link.m4a"))).isSymLink());

    // So does a folder in the way, which stays.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    // A folder counts as a taken name. With no extension, the suffix goes at the end: "sub"
    // becomes "sub_1".
    EXPECT_EQ(PasteImport::writePieces(folder, QStringLiteral("sub"), pieces, error),
              QDir(folder).filePath(QStringLiteral("sub_1")));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("sub"))).isDir());

    // Checked after every attempt above, including the one through the link.
    EXPECT_EQ(readBytes(sentinel), QByteArray("keep me"));
}

TEST(PasteImport, SizeIsBoundedAndNothingPastedWritesNothing)
{
    QTemporaryDir dir;
    QString error;
    // 60 + 41 = 101 bytes in all.
    const QList<QByteArray> pieces{QByteArray(60, 'x'), QByteArray(41, 'y')};
    // The fifth argument bounds the total size. 101 bytes over a bound of 100 is refused and fills
    // error; the same 101 bytes under a bound of 101 are taken, so the bound is inclusive.
    EXPECT_FALSE(PasteImport::writePieces(dir.path(), QStringLiteral("big"), pieces, error, 100));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(PasteImport::writePieces(dir.path(), QStringLiteral("fits"), pieces, error, 101));
    // An empty list of pieces is refused.
    EXPECT_FALSE(PasteImport::writePieces(dir.path(), QStringLiteral("none"), {}, error));
    // Pieces without a byte: a read that did not complete, not an empty file.
    EXPECT_FALSE(
        PasteImport::writePieces(dir.path(), QStringLiteral("empty"), {QByteArray(), QByteArray()}, error));
    // This exact text is also expected in the router's console line in paste_share_test.
    EXPECT_EQ(error, QStringLiteral("the pasted data came back empty"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("big"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none"))));
    // Only "fits" exists, so the refused writes left no partial file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("fits")});
}

TEST(PasteImport, AnExtensionIsAddedNeverReplacingAFile)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Clip.mov")), "earlier");
    writeFile(dir.filePath(QStringLiteral("Clip")), "new");
    // "Clip.mov" is taken, so the renamed file becomes "Clip_1.mov".
    const auto moved = PasteImport::addExtension(dir.filePath(QStringLiteral("Clip")), QStringLiteral("mov"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, dir.filePath(QStringLiteral("Clip_1.mov")));
    EXPECT_EQ(readBytes(*moved), QByteArray("new"));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("Clip.mov"))), QByteArray("earlier"));
    // The source name is gone: the file was moved, not copied.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Clip"))));
}
