#pragma once

#include "platform/ui/view.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace OVBasePackage {

// A reusable cell of the menu table. A press highlights it; a release inside it selects its row. A row is a
// button for the keyboard and for assistive technology too: Tab reaches it, Return or Space selects it, it
// shows focus, and it is read as a button named by its accessible name with a press action.
class OVMenuCell : public QWidget
{
    Q_OBJECT
public:
    explicit OVMenuCell(QWidget* parent = nullptr);
    virtual void setHighlighted(bool highlighted, bool animated);
    virtual void prepareForReuse() {}

    QString reuseIdentifier;

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A row's label with an optional separator line.
class OVActionMenuCell : public OVMenuCell
{
    Q_OBJECT
public:
    explicit OVActionMenuCell(QWidget* parent = nullptr);
    void prepareForReuse() override;
    void setHighlighted(bool highlighted, bool animated) override;

    QLabel* titleLabel = nullptr;
    platform::ui::View* lineView = nullptr;
    bool showLine = true;
};

// Another app's name, its one-line description and its icon.
class OVAppMenuCell : public OVMenuCell
{
    Q_OBJECT
public:
    explicit OVAppMenuCell(QWidget* parent = nullptr);
    void setHighlighted(bool highlighted, bool animated) override;

    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    platform::ui::ImageView* iconView = nullptr;
};

// Five profile buttons; each runs its handler.
class OVSocialMenuCell : public OVMenuCell
{
    Q_OBJECT
public:
    explicit OVSocialMenuCell(QWidget* parent = nullptr);

    std::function<void()> twitterHandler = [] {};
    std::function<void()> facebookHandler = [] {};
    std::function<void()> instagramHandler = [] {};
    std::function<void()> tiktokHandler = [] {};
    std::function<void()> youtubeHandler = [] {};

    platform::ui::Button* twitterButton = nullptr;
    platform::ui::Button* facebookButton = nullptr;
    platform::ui::Button* instagramButton = nullptr;
    platform::ui::Button* tiktokButton = nullptr;
    platform::ui::Button* youtubeButton = nullptr;

    void twitterClicked() { twitterHandler(); }
    void facebookClicked() { facebookHandler(); }
    void instagramClicked() { instagramHandler(); }
    void tiktokClicked() { tiktokHandler(); }
    void youtubeClicked() { youtubeHandler(); }
};

// A table of sections of rows. Its data source fills cells it takes from the table by identifier; cells that
// leave the table on a reload are kept for reuse. Main thread.
class OVMenuTable : public QWidget
{
    Q_OBJECT
public:
    struct DataSource
    {
        std::function<int()> numberOfSections;
        std::function<int(int section)> numberOfRows;
        std::function<OVMenuCell*(int section, int row)> cellForRow;
        std::function<void(int section, int row)> didSelectRow;
    };

    explicit OVMenuTable(QWidget* parent = nullptr);
    void setDataSource(DataSource source) { source_ = std::move(source); }
    // Makes cells of another class available under identifier.
    void registerCell(const QString& identifier, std::function<OVMenuCell*()> prototype);
    // The height all shown rows take together.
    int contentHeight() const;
    // Whether the rows scroll when they do not fit (on by default).
    void setScrollEnabled(bool enabled);

    // A cell of the class registered for identifier, from the reuse pool when one waits there (after its
    // prepareForReuse); null for an unknown identifier.
    OVMenuCell* dequeueReusableCell(const QString& identifier);
    void reloadData();

    // The cell shown for (section, row), or null.
    OVMenuCell* cellAt(int section, int row) const;
    int numberOfSections() const;
    int numberOfRows(int section) const;
    // Selects a row as a tap does.
    void selectRow(int section, int row);
    // Deselecting has nothing to undo: a row is only highlighted while pressed.
    void deselectRow(int /*section*/, int /*row*/, bool /*animated*/) {}

private:
    DataSource source_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::map<QString, std::function<OVMenuCell*()>> prototypes_;
    std::multimap<QString, OVMenuCell*> pool_;
    std::vector<std::vector<OVMenuCell*>> shown_;
};

} // namespace OVBasePackage
