#pragma once

#include <QString>

namespace OVBasePackage {

// Addresses of the maker's pages and of the store, in one place. Everything opens in the browser (https).
// They are placeholders under the reserved .example domain until the maker's real addresses are configured.
struct MakerLinks
{
    // The maker's web domain, shown as the website row's label.
    static QString webDomain() { return QStringLiteral("www.maker.example"); }
    static QString website() { return QStringLiteral("https://") + webDomain() + QLatin1Char('/'); }
    static QString faq() { return website() + QStringLiteral("faq/"); }
    static QString tipsAndTricks() { return website() + QStringLiteral("tips-tricks"); }
    static QString supportAddress() { return QStringLiteral("support@maker.example"); }

    static QString twitter() { return QStringLiteral("https://social.example/twitter/maker"); }
    static QString facebook() { return QStringLiteral("https://social.example/facebook/maker"); }
    static QString instagram() { return QStringLiteral("https://social.example/instagram/maker"); }
    static QString tiktok() { return QStringLiteral("https://social.example/tiktok/maker"); }
    static QString youtube() { return QStringLiteral("https://social.example/youtube/maker"); }

    static QString storeHost() { return QStringLiteral("store.example"); }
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
