/*
 * Supplies the extras a share sheet puts beside a shared item, chosen by the activity type the
 * sharing UI passes: a line crediting the app beside a recording, the text of a recommendation,
 * and a recommendation image read from the app's resources. Each provider is built with a
 * placeholder item and answers item() and subject(). Only Mail gets a subject. Translated phrases
 * come from appText, and the app's name and store links are joined after them.
 */
#include "screens/share/share_item_providers.h"

#include "engine/config.h"
#include "controls/maker_links.h"
#include "platform/ui/text.h"

#include <QFile>
#include <QImage>

namespace Aurivander {

using OVBasePackage::MakerLinks;
using platform::ui::appText;
namespace ActivityType = OVBasePackage::ActivityType;

namespace {
// Joined after the translated phrases rather than passed through appText, so the name reads the
// same in every language.
const QString kAppName = QStringLiteral("Aurivander");
}

SharingProvider::SharingProvider(const QVariant& placeholderItem)
    : ActivityItemProvider(placeholderItem), storeUrl(MakerLinks::storePage(Config::appIdText()))
{
}

QVariant SharingProvider::item(const QString& activityType) const
{
    if (activityType == ActivityType::PostToTwitter)
        return appText(QStringLiteral("Recorded with")) + QLatin1Char(' ') + kAppName;
    if (activityType == ActivityType::Mail)
        return QStringLiteral("<html><body>") + appText(QStringLiteral("Sent with")) +
               QStringLiteral(" <a href='") + storeUrl + QStringLiteral("'>") + kAppName +
               QStringLiteral("</a></body></html>");
    // Every activity other than Twitter and Mail, such as Facebook or copying, gets plain text:
    // "Created with Aurivander: " followed by the store URL.
    return appText(QStringLiteral("Created with")) + QLatin1Char(' ') + kAppName + QStringLiteral(": ") +
           storeUrl;
}

QString SharingProvider::subject(const QString& activityType) const
{
    return activityType == ActivityType::Mail ? QStringLiteral("Recording from Aurivander") : QString();
}

TellAFriendTextProvider::TellAFriendTextProvider(const QVariant& placeholderItem)
    : ActivityItemProvider(placeholderItem)
{
}

QVariant TellAFriendTextProvider::item(const QString& /*activityType*/) const
{
    return appText(
               QStringLiteral("Aurivander amplifies what you hear and records even the faintest sounds with "
                              "amazing clarity.")) +
           QLatin1Char(' ') + MakerLinks::storePage(Config::appIdFreeText());
}

QString TellAFriendTextProvider::subject(const QString& activityType) const
{
    return activityType == ActivityType::Mail ? appText(QStringLiteral("Give Aurivander a try!")) : QString();
}

TellAFriendImageProvider::TellAFriendImageProvider(const QVariant& placeholderItem)
    : ActivityItemProvider(placeholderItem)
{
}

QVariant TellAFriendImageProvider::placeholderItem() const
{
    return QImage();
}

QVariant TellAFriendImageProvider::item(const QString& activityType) const
{
    const bool large =
        activityType == ActivityType::PostToTwitter || activityType == ActivityType::PostToFacebook;
    // Twitter and Facebook get the large image. Mail, for example, gets
    // ":/Aurivander/images/aurivander-tellafriend-small.svg".
    const QString path = imagePath(large ? QStringLiteral("aurivander-tellafriend-large")
                                         : QStringLiteral("aurivander-tellafriend-small"));
    const QImage image(path);
    // A missing or unreadable resource gives a null image, so an empty QVariant is returned and
    // the activity gets no image item.
    if (image.isNull())
        return {};
    return image;
}

QString TellAFriendImageProvider::imagePath(const QString& name)
{
    return QStringLiteral(":/Aurivander/images/") + name + QStringLiteral(".svg");
}

} // namespace Aurivander
