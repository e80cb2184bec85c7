#pragma once

#include "controls/activity_item_provider.h"
#include "menu/menu_item.h"

#include <QList>
#include <QString>

#include <memory>

namespace OVBasePackage {

using MenuItemPtr = std::shared_ptr<OVMenuItem>;
using ProviderPtr = std::shared_ptr<ActivityItemProvider>;

// What an app tells the side menu. A value: copies share the row objects and providers.
struct OVMenuConfiguration
{
    bool isPro = false;
    QString appName;
    QString appIdFree;
    QString appIdPro;
    QString tutorialHandle;      // empty: no "Tutorial" row
    QString tipsAndTricksHandle; // empty: no "Tips & Tricks" row
    QString twitterHandle;       // every handle is a whole URL
    QString facebookHandle;
    QString instagramHandle;
    QString tiktokHandle;
    QString youtubeHandle;
    QString additionalContactUsInfo; // appended to the support mail; empty: nothing
    QList<MenuItemPtr> customMenuItems;
    ProviderPtr tellAFriendTextProvider;
    ProviderPtr tellAFriendImageProvider;

    OVMenuConfiguration() = default;
    // The arguments follow the fields, except additionalContactUsInfo, which comes last.
    OVMenuConfiguration(bool isPro_, QString appName_, QString appIdFree_, QString appIdPro_,
                        QString tutorialHandle_, QString tipsAndTricksHandle_, QString twitterHandle_,
                        QString facebookHandle_, QString instagramHandle_, QString tiktokHandle_,
                        QString youtubeHandle_, QList<MenuItemPtr> customMenuItems_,
                        ProviderPtr tellAFriendTextProvider_, ProviderPtr tellAFriendImageProvider_,
                        QString additionalContactUsInfo_)
        : isPro(isPro_), appName(std::move(appName_)), appIdFree(std::move(appIdFree_)),
          appIdPro(std::move(appIdPro_)), tutorialHandle(std::move(tutorialHandle_)),
          tipsAndTricksHandle(std::move(tipsAndTricksHandle_)), twitterHandle(std::move(twitterHandle_)),
          facebookHandle(std::move(facebookHandle_)), instagramHandle(std::move(instagramHandle_)),
          tiktokHandle(std::move(tiktokHandle_)), youtubeHandle(std::move(youtubeHandle_)),
          additionalContactUsInfo(std::move(additionalContactUsInfo_)),
          customMenuItems(std::move(customMenuItems_)),
          tellAFriendTextProvider(std::move(tellAFriendTextProvider_)),
          tellAFriendImageProvider(std::move(tellAFriendImageProvider_))
    {
    }
};

} // namespace OVBasePackage
