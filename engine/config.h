#pragma once

#include "platform/core/device_kind.h"
#include "platform/core/info_list.h"
#include "platform/core/user_defaults.h"

#include <QDateTime>
#include <QString>

#include <limits>
#include <optional>

namespace OVBasePackage {

// What the maker's apps read from the information list and keep in the user-defaults store. Everything is
// class-level. Members that depend on the store identifiers answer with the identifiers of the class they are
// asked on (Derived), so Config::appIdFreeText() uses Config's identifier.
// Main thread.
template <typename Derived>
class OVConfigMembers
{
public:
    static qint64 appIdFree() { return 0; }
    static qint64 appIdPro() { return 0; }

    static QString appIdFreeText() { return QString::number(Derived::appIdFree()); }
    static QString appIdProText() { return QString::number(Derived::appIdPro()); }
    static qint64 appId() { return isPro() ? Derived::appIdPro() : Derived::appIdFree(); }
    static QString appIdText() { return QString::number(appId()); }

    static bool isPro() { return platform::InfoList::main().boolean(QStringLiteral("Pro")).value_or(false); }

    static std::optional<QDateTime> lastRatingDate() { return defaults().dateValue(kLastRatingDate()); }
    static void setLastRatingDate(const std::optional<QDateTime>& date)
    {
        if (date)
            defaults().setDate(kLastRatingDate(), *date);
        else
            defaults().remove(kLastRatingDate());
    }

    static bool didShowIntro() { return defaults().boolValue(QStringLiteral("DidShowIntro")).value_or(false); }
    static void setDidShowIntro(bool shown)
    {
        defaults().setBool(QStringLiteral("DidShowIntro"), shown);
    }

    static qint64 fragmentsFixed() { return defaults().integerValue(QStringLiteral("FragmentsFixed")).value_or(0); }
    static void setFragmentsFixed(qint64 count)
    {
        defaults().setInteger(QStringLiteral("FragmentsFixed"), count);
    }
    // Stays at the largest count instead of wrapping around.
    static void incrementFragmentsFixed()
    {
        const qint64 current = fragmentsFixed();
        setFragmentsFixed(current == std::numeric_limits<qint64>::max() ? current : current + 1);
    }

    static bool isTablet() { return platform::DeviceKind::isTablet(); }
    static bool isPhone() { return platform::DeviceKind::isPhone(); }

private:
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    static QString kLastRatingDate() { return QStringLiteral("LastRatingDate"); }
};

class OVConfig : public OVConfigMembers<OVConfig>
{
};

} // namespace OVBasePackage

namespace Aurivander {

// The app's own configuration on top of the maker's.
class Config : public OVBasePackage::OVConfigMembers<Config>
{
public:
    // The app's numeric store identifier; the pro edition is sold under the same one.
    static constexpr qint64 kStoreIdentifier = 1546893017;
    // Name of the onboarding service's key in the information list.
    static inline const QString kOnboardingKeyName = QStringLiteral("OVONBOARDING_KEY");

    static qint64 appIdFree() { return kStoreIdentifier; }
    static qint64 appIdPro() { return kStoreIdentifier; }

    static std::optional<QString> onboardingKey();
    static std::optional<QString> backendKey();
    static std::optional<QString> infoPlistString(const QString& key);

    static double lastUsedLeftGain();
    static double lastUsedRightGain();
    // The stored number under key, or 2.0 when missing or not a number; held within the booster's 0 to 200x.
    static double storedGain(const QString& key);
};

} // namespace Aurivander
