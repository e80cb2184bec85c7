/*
 * Tests the static helpers of TranscriptionBackend, each test reading shared process state: the
 * standard user defaults inside a temporary home, and the main information list, which picks up
 * the OVBACKEND_KEY and OVBACKEND_URL environment variables only after InfoList::reloadMain. The
 * profile identifier must be a UUID that is stored as soon as it is made and replaced when the
 * stored value is unsafe. A set-up needs both an address and a key that holds no control
 * characters. Request URLs put their keys in a fixed order, escape only the task id, and refuse
 * values that are not safe.
 */
#include "export/transcription_backend.h"
#include "platform/core/info_list.h"
#include "platform/core/user_defaults.h"
#include "tests/support/temp_home.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

using OVBasePackage::TranscriptionBackend;
using platform::UserDefaults;

TEST(TranscriptionBackend, TheProfileIdIsMadeOnceAndKept)
{
    // Each run gets its own temporary home, so the stored identifier read back below comes from
    // this run.
    testing_support::TempHome home;
    const QString first = TranscriptionBackend::profileId();
    EXPECT_FALSE(QUuid::fromString(first).isNull()) << first.toStdString();
    EXPECT_TRUE(TranscriptionBackend::isSafeQueryValue(first));
    UserDefaults::resetStandard(); // as after a restart: the identifier was written at once
    EXPECT_EQ(TranscriptionBackend::profileId(), first);
    EXPECT_EQ(UserDefaults::standard().stringValue(TranscriptionBackend::kProfileIdKey), first);

    // A stored value with a space and an ampersand is not safe in a query, so profileId must give
    // a new identifier rather than return it.
    UserDefaults::standard().setString(TranscriptionBackend::kProfileIdKey, QStringLiteral("a b&c"));
    const QString replaced = TranscriptionBackend::profileId();
    EXPECT_NE(replaced, QStringLiteral("a b&c"));
    EXPECT_TRUE(TranscriptionBackend::isSafeQueryValue(replaced));
}

// No address ships with the app: a key alone is not a set-up; the user's address and key together are.
TEST(TranscriptionBackend, AddressAndKeyComeFromTheInformationList)
{
    testing_support::TempHome home;
    EXPECT_FALSE(TranscriptionBackend::baseUrl().isValid());
    EXPECT_TRUE(TranscriptionBackend::key().isEmpty());
    EXPECT_FALSE(TranscriptionBackend::isSetUp(TranscriptionBackend::baseUrl(), TranscriptionBackend::key()));

    // The key alone, taken from the environment after a reload, is still not a set-up until an
    // address comes too.
    qputenv("OVBACKEND_KEY", "from-the-environment");
    platform::InfoList::reloadMain();
    EXPECT_EQ(TranscriptionBackend::key(), QStringLiteral("from-the-environment"));
    EXPECT_FALSE(TranscriptionBackend::isSetUp(TranscriptionBackend::baseUrl(), TranscriptionBackend::key()));
    qputenv("OVBACKEND_URL", "https://transcribe.example.com");
    platform::InfoList::reloadMain();
    EXPECT_EQ(TranscriptionBackend::baseUrl(), QUrl(QStringLiteral("https://transcribe.example.com")));
    EXPECT_TRUE(TranscriptionBackend::isSetUp(TranscriptionBackend::baseUrl(), TranscriptionBackend::key()));
    // Unsetting both variables and reloading again leaves no address or key behind for later
    // tests.
    qunsetenv("OVBACKEND_KEY");
    qunsetenv("OVBACKEND_URL");
    platform::InfoList::reloadMain();
}

// A key that holds a line break (or any control character) would add headers: it counts as no key.
TEST(TranscriptionBackend, AKeyWithControlCharactersIsNotASetUp)
{
    const QUrl url(QStringLiteral("https://transcribe.example.com"));
    // Each of these keys holds a character outside printable ASCII, such as CR, LF, tab, DEL or a
    // non-ASCII letter.
    for (const char* key : {"k\r\nX-Injected: 1", "k\n", "k\t1", "k\x7f", "k\xc3\xa9"})
        EXPECT_FALSE(TranscriptionBackend::isSetUp(url, QString::fromUtf8(key))) << key;
    // A key of letters, digits and the characters - _ . ~ is accepted.
    EXPECT_TRUE(TranscriptionBackend::isSetUp(url, QStringLiteral("sk-Abc_123.xyz~")));
}

TEST(TranscriptionBackend, OnlyHttpsOrLoopbackMayCarryTheKey)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"https://api.example.com", true}, Case{"https://api.example.com/v1/", true},
                          Case{"http://127.0.0.1:8080", true}, Case{"http://[::1]:9", true},
                          Case{"http://localhost:9", true}, Case{"http://api.example.com", false},
                          Case{"ftp://127.0.0.1", false}, Case{"https://api.example.com?x=1", false},
                          Case{"https://user@api.example.com", false}, Case{"", false}}) {
        EXPECT_EQ(TranscriptionBackend::isAllowedBaseUrl(QUrl(QString::fromLatin1(c.url))), c.allowed)
            << c.url;
    }
}

TEST(TranscriptionBackend, RequestUrlsKeepTheirKeyOrderAndEscapeOnlyTheTaskId)
{
    const QUrl base(QStringLiteral("https://api.example.com/v1/"));
    // The upload URL keeps app_id, profile_id and language in that order, after the base path's
    // trailing slash.
    EXPECT_EQ(
        TranscriptionBackend::uploadUrl(base, QStringLiteral("aurivander"), QStringLiteral("p-1"),
                                        QStringLiteral("en_US"))
            ->toEncoded(),
        "https://api.example.com/v1/transcribe/generate?app_id=aurivander&profile_id=p-1&language=en_US");
    // Each reserved character in the task id is percent-escaped: / as %2F, ? as %3F, # as %23 and
    // space as %20.
    EXPECT_EQ(TranscriptionBackend::statusUrl(base, QStringLiteral("a/b?c#d e"))->toEncoded(),
              "https://api.example.com/v1/transcribe/status?task_id=a%2Fb%3Fc%23d%20e");
    // A space in the language, or an empty task id, is refused and gives no URL rather than being
    // escaped.
    EXPECT_FALSE(TranscriptionBackend::uploadUrl(base, QStringLiteral("a"), QStringLiteral("p"),
                                                 QStringLiteral("e n")));
    EXPECT_FALSE(TranscriptionBackend::statusUrl(base, QString()));
}

} // namespace
