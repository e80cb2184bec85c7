#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace OVBasePackage {

class OVMenuViewController;

// A row of the side menu. Each kind names the cell that shows it. Main thread.
class OVMenuItem
{
public:
    OVMenuItem() = default;
    virtual ~OVMenuItem() = default;
    OVMenuItem(const OVMenuItem&) = delete;
    OVMenuItem& operator=(const OVMenuItem&) = delete;

    // Runs when the row is tapped; menu is the menu screen (may be null).
    virtual void select(OVMenuViewController* menu);

    QString cellIdentifier = QStringLiteral("menuCell");
};

// A row with a label that runs an action.
class OVActionMenuItem : public OVMenuItem
{
public:
    using Action = std::function<void(OVMenuViewController*)>;
    OVActionMenuItem(const QString& label, bool showLine, Action action);

    void select(OVMenuViewController* menu) override;

    QString label;
    bool showLine = true;
    Action action = [](OVMenuViewController*) {};
};

// The row of five profile buttons. Only the buttons act; a tap on the row itself does nothing.
class OVSocialMenuItem : public OVMenuItem
{
public:
    OVSocialMenuItem(std::optional<QString> twitterHandle, std::optional<QString> facebookHandle,
                     std::optional<QString> instagramHandle, std::optional<QString> tiktokHandle,
                     std::optional<QString> youtubeHandle);

    // Each opens its handle when it is present and forms a URL; otherwise nothing happens.
    void openTwitter() const;
    void openFacebook() const;
    void openInstagram() const;
    void openTiktok() const;
    void openYoutube() const;

    std::optional<QString> twitterHandle;
    std::optional<QString> facebookHandle;
    std::optional<QString> instagramHandle;
    std::optional<QString> tiktokHandle;
    std::optional<QString> youtubeHandle;
};

// A row that advertises another app; a tap opens the app's store page.
class OVAppMenuItem : public OVMenuItem
{
public:
    OVAppMenuItem(const QString& label, const QString& subLabel, const QImage& image, const QString& appId);

    void select(OVMenuViewController* menu) override;

    QString label;
    QImage image;
    QString appId;
    QString subLabel;
};

} // namespace OVBasePackage
