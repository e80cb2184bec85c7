/*
 * Builds the side menu's rows from an app's configuration and formats the text of the support
 * mail. buildMenuRows() gives two lists. menuItems holds the app's own rows followed by the fixed
 * ones. appItems holds a header followed by one row per other app, in otherApps() order, leaving
 * out the running app. The text helpers depend only on their arguments.
 */
#include "menu/menu_rows.h"

#include "menu/base_services.h"
#include "controls/maker_links.h"
#include "platform/ui/text.h"

namespace OVBasePackage {

using platform::ui::baseText;

const std::vector<OtherApp>& otherApps()
{
    // Built on first call and kept for the program's life; each entry gives label, description,
    // image key and store identifier, in that order.
    static const std::vector<OtherApp> apps = {
        {QStringLiteral("Oskira"), QStringLiteral("AI video generator"), QStringLiteral("menu.oskira"),
         QStringLiteral("1620331471")},
        {QStringLiteral("Denoira"), QStringLiteral("Clean the sound of your videos"),
         QStringLiteral("menu.denoira"), QStringLiteral("1503152428")},
        {QStringLiteral("Polivant"), QStringLiteral("Audio mastering"), QStringLiteral("menu.polivant"),
         QStringLiteral("1446741235")},
        {QStringLiteral("Tamberly"), QStringLiteral("Reverb and delay for your audio"),
         QStringLiteral("menu.tamberly"), QStringLiteral("1489527317")},
        {QStringLiteral("Glanzet"), QStringLiteral("Audio post-production for videos"),
         QStringLiteral("menu.glanzet"), QStringLiteral("1534962012")},
        {QStringLiteral("Lumbrose"), QStringLiteral("Reverb for your videos"),
         QStringLiteral("menu.lumbrose"), QStringLiteral("1511409622")},
        {QStringLiteral("Trevanna"), QStringLiteral("Microphone modelling and recording"),
         QStringLiteral("menu.trevanna"), QStringLiteral("1364818203")},
        {QStringLiteral("Trevanna MultiTrack"),
         QStringLiteral("Multitrack microphone modelling and recording"), QStringLiteral("menu.trmt"),
         QStringLiteral("1573029856")},
        {QStringLiteral("Trevanna Video"), QStringLiteral("Edit your video's audio with microphone models"),
         QStringLiteral("menu.trv"), QStringLiteral("1590276143")},
        {QStringLiteral("Trevanna Camera"), QStringLiteral("Video camera"), QStringLiteral("menu.trc"),
         QStringLiteral("1601845530")},
        {QStringLiteral("Aurivander"), QStringLiteral("Hearing amplification and recording"),
         QStringLiteral("menu.aurivander"), QStringLiteral("1546893017")},
        {QStringLiteral("Ferrowin"), QStringLiteral("Make your audio and videos louder"),
         QStringLiteral("menu.ferrowin"), QStringLiteral("1478390264")},
    };
    return apps;
}

namespace {

MenuItemPtr actionRow(const QString& english, OVActionMenuItem::Action action, bool showLine = true)
{
    // The English label goes through baseText before it becomes the row's label.
    return std::make_shared<OVActionMenuItem>(baseText(english), showLine, std::move(action));
}

OVActionMenuItem::Action opening(const QString& link)
{
    // The link is captured by value, so the action stays valid after the configuration it came
    // from is gone.
    return [link](OVMenuViewController*) { BaseServices::openLink(link); };
}

} // namespace

MenuRows buildMenuRows(const OVMenuConfiguration& fields, const MenuRowActions& actions,
                       const std::function<QImage(const QString&)>& imageFor)
{
    MenuRows rows;
    // The app's custom rows come first and share the same item objects with the configuration.
    rows.menuItems = fields.customMenuItems;
    if (!fields.tutorialHandle.isEmpty())
        rows.menuItems << actionRow(QStringLiteral("Tutorial"), opening(fields.tutorialHandle));
    if (!fields.tipsAndTricksHandle.isEmpty())
        rows.menuItems << actionRow(QStringLiteral("Tips & Tricks"), opening(fields.tipsAndTricksHandle));
    // The website row's label is the domain itself and is not passed through baseText. The social
    // row gets each QString handle as an engaged optional, an empty one included.
    rows.menuItems << actionRow(QStringLiteral("Contact Us!"), actions.contactUs)
                   << actionRow(QStringLiteral("Tell a Friend"), actions.tellAFriend)
                   << actionRow(QStringLiteral("Leave a Review"), actions.rateApp)
                   << std::make_shared<OVActionMenuItem>(MakerLinks::webDomain(), true,
                                                         opening(MakerLinks::website()))
                   << actionRow(QStringLiteral("Check our online FAQ"), opening(MakerLinks::faq()))
                   << std::make_shared<OVSocialMenuItem>(fields.twitterHandle, fields.facebookHandle,
                                                         fields.instagramHandle, fields.tiktokHandle,
                                                         fields.youtubeHandle);

    // A header row whose action does nothing and whose showLine is false.
    rows.appItems << actionRow(
        QStringLiteral("Try our Other Apps"), [](OVMenuViewController*) {}, false);
    const auto isRunningApp = [&fields](const QString& appId) {
        // An empty identifier names no app, so it filters nothing.
        return (!fields.appIdFree.isEmpty() && appId == fields.appIdFree) ||
               (!fields.appIdPro.isEmpty() && appId == fields.appIdPro);
    };
    for (const OtherApp& app : otherApps()) {
        if (isRunningApp(app.appId))
            continue;
        QString description = baseText(app.description);
        // Only the Oskira entry gets a newline and two spaces after its description.
        if (app.label == QLatin1String("Oskira"))
            description += QStringLiteral("\n  ");
        // Without imageFor, the row gets a null QImage.
        rows.appItems << std::make_shared<OVAppMenuItem>(
            app.label, description, imageFor ? imageFor(app.image) : QImage(), app.appId);
    }
    return rows;
}

QString appVersionText(const std::optional<QString>& bundleVersion,
                       const std::optional<QString>& shortVersion)
{
    // A missing part shows as a dash: both missing gives "- (-)", and a bundle version alone is
    // followed by " (-)".
    const QString dash = QStringLiteral("-");
    return bundleVersion.value_or(dash) + QStringLiteral(" (") + shortVersion.value_or(dash) +
           QLatin1Char(')');
}

QString freeSpaceText(std::optional<qint64> availableBytes)
{
    if (!availableBytes || *availableBytes < 0)
        return QStringLiteral("Unknown");
    // Mebibytes are truncated. Below 1074790400 bytes (1025 MiB) the text counts them, so 1 GiB
    // shows as "1024 Mb". From there on the count is whole gibibytes, also truncated, so 1536 MiB
    // shows as "1 Gb".
    const qint64 mebibytes = *availableBytes / 1048576;
    if (*availableBytes < 1074790400)
        return QStringLiteral("%1 Mb").arg(mebibytes);
    return QStringLiteral("%1 Gb").arg(mebibytes / 1024);
}

QString supportInfoText(const QString& appVersion, const QString& device, const QString& os,
                        const QString& freeSpace)
{
    // The report starts with four newlines, and each of its four lines ends with one.
    return QStringLiteral("\n\n\n\nApp Version : %1\nDevice: %2\nOS: %3\nFree Space: %4\n")
        .arg(appVersion, device, os, freeSpace);
}

QString withContactInfo(const QString& text, const QString& additionalContactUsInfo)
{
    // An empty extra adds nothing; otherwise it follows the text on its own line, with a newline
    // after it.
    if (additionalContactUsInfo.isEmpty())
        return text;
    return text + QLatin1Char('\n') + additionalContactUsInfo + QLatin1Char('\n');
}

} // namespace OVBasePackage
