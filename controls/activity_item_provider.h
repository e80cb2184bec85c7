#pragma once

#include <QString>
#include <QVariant>

namespace OVBasePackage {

// Where a share sheet hands its items. The share sheet asks a provider for its item once the user has chosen
// the activity; the types the providers tell apart are named here, every other type (and none) is "other".
namespace ActivityType {
inline const QString PostToTwitter = QStringLiteral("postToTwitter");
inline const QString PostToFacebook = QStringLiteral("postToFacebook");
inline const QString Message = QStringLiteral("message");
inline const QString Mail = QStringLiteral("mail");
} // namespace ActivityType

// A share-sheet item that depends on the activity it goes to: a QString or a QImage, or an invalid QVariant
// when there is none. Main thread.
class ActivityItemProvider
{
public:
    explicit ActivityItemProvider(QVariant placeholderItem) : placeholder_(std::move(placeholderItem)) {}
    virtual ~ActivityItemProvider() = default;

    // What the sheet shows before it asks for the item.
    virtual QVariant placeholderItem() const { return placeholder_; }
    virtual QVariant item(const QString& activityType) const = 0;
    virtual QString subject(const QString& /*activityType*/) const { return {}; }

private:
    QVariant placeholder_;
};

} // namespace OVBasePackage
