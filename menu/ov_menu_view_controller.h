#pragma once

#include "controls/maker_links.h"
#include "menu/menu_configuration.h"
#include "platform/ui/screen.h"
#include "platform/ui/share_sheet.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform::ui {
class Button;
class View;
} // namespace platform::ui

namespace OVBasePackage {

class OVMenuCell;
class OVMenuTable;

// The side menu: a panel that slides in from the left over a dimmed background, with the app's rows and,
// in a second section, the maker's other apps. Made and filled by presentMenu(); builds its rows when its
// view loads. Row actions leave the menu open; what they present is presented from the menu. Main thread.
class OVMenuViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    static constexpr double kPanelWidth = 330.0;
    static constexpr double kSlideSeconds = 0.3;

    explicit OVMenuViewController(QWidget* parent = nullptr);

    bool isPro = false;
    QString appName;
    QString appIdFree;
    QString appIdPro;
    QString additionalContactUsInfo;
    QString tutorialHandle;
    QString tipsAndTricksHandle = MakerLinks::tipsAndTricks();
    QString twitterHandle = MakerLinks::twitter();
    QString facebookHandle = MakerLinks::facebook();
    QString instagramHandle = MakerLinks::instagram();
    QString tiktokHandle = MakerLinks::tiktok();
    QString youtubeHandle = MakerLinks::youtube();
    QList<MenuItemPtr> customMenuItems;
    ProviderPtr tellAFriendtextProvider;
    ProviderPtr tellAFriendImageProvider;

    // Where the panel's left edge stands (-330 off screen, 0 shown).
    double menuLeftOffset() const { return menuLeftOffset_; }
    // The panel's width: kPanelWidth, less in a window too narrow for it and the close symbol beside it.
    int panelWidth() const;
    platform::ui::View* backgroundView = nullptr;
    platform::ui::Button* closeImage = nullptr; // the close symbol beside the panel; closes the menu
    OVMenuTable* tblView = nullptr;

    QList<MenuItemPtr> menuItems; // section 0
    QList<MenuItemPtr> appItems;  // section 1

    void viewDidLoad() override;

    // Takes what an app tells the menu (before the view loads).
    void configure(const OVMenuConfiguration& configuration);
    virtual void setupMenu();
    virtual int numberOfSections() const;
    virtual int numberOfRows(int section) const;
    virtual OVMenuCell* cellForRow(int section, int row);
    virtual void didSelectRow(int section, int row);
    virtual void tellAFriend();
    // Hands the support data to completion on a later turn of the main queue, once the disk told its free
    // space.
    virtual void collectSupportInfo(std::function<void(const QString&)> completion);
    virtual void contactUs();

    // Slides the panel out and dismisses the menu.
    void close();
    void escapePressed() override { close(); }
    void rateApp();
    QString appVersionText() const;
    // Free bytes for the user's important data on the home folder's volume; nothing when unreadable.
    static std::optional<qint64> availableBytes();

protected:
    // The panel slides in (and out) with the dimmed background: the menu's entrance and exit, whatever the
    // presentation asked; the menu takes keys once the panel stands.
    void animateEntrance(bool animated, std::function<void()> done) override;
    void animateExit(bool animated, std::function<void()> done) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    using ItemsFor = std::function<QList<platform::ui::ShareSheet::Item>(const QString& activity)>;

    void presentTellAFriend(const ItemsFor& textFor, const std::optional<QUrl>& image);
    void setMenuLeftOffset(double offset);
    void animateTo(double offset, double backgroundAlpha, double closeAlpha, std::function<void()> done);
    QWidget* panel_ = nullptr;
    double menuLeftOffset_ = 0.0;
    int slide_ = 0; // the running slide's animation, 0 when none
    std::shared_ptr<std::function<void()>> slideDone_; // what waits for the running slide's end
    bool preparingShare_ = false; // the Tell a Friend image is being written
};

// Opens the side menu over presenter, filled from configuration.
void presentMenu(platform::ui::Screen& presenter, const OVMenuConfiguration& configuration);

} // namespace OVBasePackage
