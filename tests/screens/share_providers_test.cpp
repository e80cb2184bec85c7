/*
 * Checks what each share item provider answers for each activity type. SharingProvider gives a
 * plain line for Twitter, an HTML body with the store link plus a subject for Mail, and a
 * store-link line for every other type, unknown and empty included. TellAFriendTextProvider gives
 * one text for every type, with a subject only for Mail. TellAFriendImageProvider gives social
 * posts a wider image than other types. Each test builds its own provider, and nothing is shared
 * between them.
 */
#include "screens/share/share_item_providers.h"

#include "controls/maker_links.h"
#include "engine/config.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace Aurivander;
namespace ActivityType = OVBasePackage::ActivityType;

// An activity type with no branch of its own: it and the empty type are expected to get the
// default answer.
const QString kOther = QStringLiteral("saveToFiles");

TEST(ShareProvidersTest, TheRecordingLineDependsOnTheActivity)
{
    SharingProvider provider;
    // The store link is the provider's own field, checked only for scheme and app-id suffix, then
    // spliced into the expected texts.
    const QString store = provider.storeUrl;
    EXPECT_TRUE(store.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(store.endsWith(Config::appIdText()));
    // The placeholder is an empty string wrapped in a QVariant.
    EXPECT_EQ(provider.placeholderItem(), QVariant(QString()));

    const struct
    {
        QString type;
        QString item;
        QString subject;
    } cases[] = {
        {ActivityType::PostToTwitter, QStringLiteral("Recorded with Aurivander"), QString()},
        {ActivityType::Mail,
         QStringLiteral("<html><body>Sent with <a href='") + store +
             QStringLiteral("'>Aurivander</a></body></html>"),
         QStringLiteral("Recording from Aurivander")},
        {ActivityType::Message, QStringLiteral("Created with Aurivander: ") + store, QString()},
        {ActivityType::PostToFacebook, QStringLiteral("Created with Aurivander: ") + store, QString()},
        {kOther, QStringLiteral("Created with Aurivander: ") + store, QString()},
        {QString(), QStringLiteral("Created with Aurivander: ") + store, QString()},
    };
    // Each case is labelled with its type so a failure names the activity.
    for (const auto& c : cases) {
        EXPECT_EQ(provider.item(c.type), QVariant(c.item)) << c.type.toStdString();
        EXPECT_EQ(provider.subject(c.type), c.subject) << c.type.toStdString();
    }
}

TEST(ShareProvidersTest, TheRecommendationIsTheSameTextEverywhere)
{
    TellAFriendTextProvider provider;
    // Mail's text serves as the reference that every other type must match exactly.
    const QString text = provider.item(ActivityType::Mail).toString();
    EXPECT_TRUE(
        text.endsWith(QLatin1Char(' ') + OVBasePackage::MakerLinks::storePage(Config::appIdFreeText())));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Aurivander ")));
    for (const QString& type : {ActivityType::PostToTwitter, ActivityType::PostToFacebook,
                                ActivityType::Message, kOther, QString()}) {
        EXPECT_EQ(provider.item(type).toString(), text);
        EXPECT_EQ(provider.subject(type), QString());
    }
    EXPECT_EQ(provider.subject(ActivityType::Mail), QStringLiteral("Give Aurivander a try!"));
}

TEST(ShareProvidersTest, SocialPostsGetTheLargeImage)
{
    TellAFriendImageProvider provider;
    // The placeholder carries a null image, not a sized one.
    EXPECT_TRUE(provider.placeholderItem().value<QImage>().isNull());
    const QImage large = provider.item(ActivityType::PostToFacebook).value<QImage>();
    const QImage small = provider.item(ActivityType::Message).value<QImage>();
    ASSERT_FALSE(large.isNull());
    ASSERT_FALSE(small.isNull());
    // Twitter shares the large size with Facebook; Mail, the unknown type and the empty type get
    // the small one.
    EXPECT_GT(large.width(), small.width());
    EXPECT_EQ(provider.item(ActivityType::PostToTwitter).value<QImage>().size(), large.size());
    for (const QString& type : {ActivityType::Mail, kOther, QString()})
        EXPECT_EQ(provider.item(type).value<QImage>().size(), small.size());
}

} // namespace
