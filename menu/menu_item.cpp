/*
 * Defines what a tap on each kind of menu row does. The base row ignores taps and an action row
 * runs its action. The social row opens one profile link per button, and an app row opens that
 * app's store page, both through BaseServices::openLink.
 */
#include "menu/menu_item.h"

#include "menu/base_services.h"
#include "controls/maker_links.h"

namespace OVBasePackage {

namespace {
void openHandle(const std::optional<QString>& handle)
{
    // An absent handle does nothing; a present one, even an empty one, goes to openLink as it is.
    if (handle)
        BaseServices::openLink(*handle);
}
} // namespace

// The default does nothing, so rows that do not override it, the social row among them, ignore
// taps.
void OVMenuItem::select(OVMenuViewController* /*menu*/) {}

OVActionMenuItem::OVActionMenuItem(const QString& label_, bool showLine_, Action action_)
    : label(label_), showLine(showLine_), action(std::move(action_))
{
    // Each kind sets its cell name after the member default of "menuCell" has been applied.
    cellIdentifier = QStringLiteral("OVActionMenuCell");
}

void OVActionMenuItem::select(OVMenuViewController* menu)
{
    // An empty action does nothing instead of throwing std::bad_function_call.
    if (action)
        action(menu);
}

OVSocialMenuItem::OVSocialMenuItem(std::optional<QString> twitterHandle_,
                                   std::optional<QString> facebookHandle_,
                                   std::optional<QString> instagramHandle_,
                                   std::optional<QString> tiktokHandle_,
                                   std::optional<QString> youtubeHandle_)
    : twitterHandle(std::move(twitterHandle_)), facebookHandle(std::move(facebookHandle_)),
      instagramHandle(std::move(instagramHandle_)), tiktokHandle(std::move(tiktokHandle_)),
      youtubeHandle(std::move(youtubeHandle_))
{
    cellIdentifier = QStringLiteral("OVSocialMenuCell");
}

void OVSocialMenuItem::openTwitter() const
{
    openHandle(twitterHandle);
}

void OVSocialMenuItem::openFacebook() const
{
    openHandle(facebookHandle);
}

void OVSocialMenuItem::openInstagram() const
{
    openHandle(instagramHandle);
}

void OVSocialMenuItem::openTiktok() const
{
    openHandle(tiktokHandle);
}

void OVSocialMenuItem::openYoutube() const
{
    openHandle(youtubeHandle);
}

OVAppMenuItem::OVAppMenuItem(const QString& label_, const QString& subLabel_, const QImage& image_,
                             const QString& appId_)
    : label(label_), image(image_), appId(appId_), subLabel(subLabel_)
{
    cellIdentifier = QStringLiteral("OVAppMenuCell");
}

void OVAppMenuItem::select(OVMenuViewController* /*menu*/)
{
    BaseServices::openLink(MakerLinks::storePage(appId));
}

} // namespace OVBasePackage
