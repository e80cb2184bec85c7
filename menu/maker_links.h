#pragma once

#include <QString>

namespace OVBasePackage {

// Addresses of the maker's pages and of the store, in one place. Everything opens in the browser (https).
struct MakerLinks
{
    // The maker's web domain, shown as the website row's label.
    static QString webDomain() { return QStringLiteral("www.overtonelabs.example"); }
    static QString website() { return QStringLiteral("https://") + webDomain() + QLatin1Char('/'); }
    static QString faq() { return website() + QStringLiteral("faq/"); }
    static QString tipsAndTricks() { return website() + QStringLiteral("tips-tricks"); }
    static QString supportAddress() { return QStringLiteral("support@overtonelabs.example"); }

    static QString twitter() { return QStringLiteral("https://twitter.com/overtonelabs"); }
    static QString facebook() { return QStringLiteral("https://www.facebook.com/overtonelabs"); }
    static QString instagram() { return QStringLiteral("https://www.instagram.com/overtonelabs"); }
    static QString tiktok() { return QStringLiteral("https://www.tiktok.com/@overtonelabs"); }
    static QString youtube() { return QStringLiteral("https://www.youtube.com/@overtonelabs"); }

    static QString storeHost() { return QStringLiteral("apps.apple.com"); }
    // The store's web page of an app.
    static QString storePage(const QString& appId)
    {
        return QStringLiteral("https://") + storeHost() + QStringLiteral("/us/app/id") + appId;
    }
    // The store's page for writing a review of an app.
    static QString reviewPage(const QString& appId)
    {
        return QStringLiteral("https://") + storeHost() + QStringLiteral("/app/id") + appId +
               QStringLiteral("?action=write-review");
    }
};

} // namespace OVBasePackage
