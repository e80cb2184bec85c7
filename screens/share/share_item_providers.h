#pragma once

#include "controls/activity_item_provider.h"

#include <QString>
#include <QVariant>

namespace Aurivander {

using OVBasePackage::ActivityItemProvider;

// The line about the app that goes beside a shared recording.
class SharingProvider : public ActivityItemProvider
{
public:
    explicit SharingProvider(const QVariant& placeholderItem = QString());

    // Twitter: "Recorded with Aurivander"; mail: an HTML body whose link on the app's name leads to the store
    // page; any other activity: "Created with Aurivander: <store page>".
    QVariant item(const QString& activityType) const override;
    // "Recording from Aurivander" for mail, empty otherwise.
    QString subject(const QString& activityType) const override;

    const QString storeUrl;
};

// The recommendation text the side menu's "Tell a Friend" row shares.
class TellAFriendTextProvider : public ActivityItemProvider
{
public:
    explicit TellAFriendTextProvider(const QVariant& placeholderItem = QString());
    QVariant item(const QString& activityType) const override;
    QString subject(const QString& activityType) const override;
};

// The recommendation image: the large one for Twitter and Facebook, the small one otherwise.
class TellAFriendImageProvider : public ActivityItemProvider
{
public:
    explicit TellAFriendImageProvider(const QVariant& placeholderItem = QVariant());
    // A new empty image.
    QVariant placeholderItem() const override;
    // The image, or nothing when it is not among the app's images.
    QVariant item(const QString& activityType) const override;

    // Where the app's images live (":/Aurivander/images/<name>.svg").
    static QString imagePath(const QString& name);
};

} // namespace Aurivander
