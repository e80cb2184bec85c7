#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform::ui {

class Pasteboard;
class UrlOpener;

// The share sheet: offers the items (files and texts) to "Copy", "Save to Files" and "Open" and reports the
// activity chosen. Opens without blocking and deletes itself when closed. Main thread only.
class ShareSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMinWidth = 270;
    static constexpr int kMaxWidth = 340;
    // Activity types reported to the completion.
    static constexpr const char* kCopy = "copy";
    static constexpr const char* kSaveToFiles = "saveToFiles";
    static constexpr const char* kOpen = "open";

    struct Item
    {
        QUrl file;    // a local file, or
        QString text; // a text
    };
    // completion(activityType, completed): activityType is empty and completed false when cancelled.
    using Completion = std::function<void(const QString&, bool)>;

    ShareSheet(QList<Item> items, Pasteboard& pasteboard, UrlOpener& opener);

    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    // Items that depend on the activity (the platform's item providers): asked once the user has picked one,
    // with its activity type, and shared in place of the items given first.
    using ItemsForActivity = std::function<QList<Item>(const QString& activityType)>;
    void setItemsForActivity(ItemsForActivity itemsFor) { itemsFor_ = std::move(itemsFor); }
    const QList<Item>& items() const { return items_; }
    QStringList activityTitles() const;
    // Chooses an activity by its title, as a tap does ("Cancel" cancels). "Save to Files" with a folder
    // given copies there without asking; without one it asks for a folder (non-blocking).
    bool choose(const QString& title, const QString& folder = {});
    void presentOver(QWidget* parent);

private:
    // Reports the outcome once; a save or an open that failed is also said in an alert over the window the
    // sheet was shown over (the caller's completion then gets completed false, as for a cancel).
    void finish(const QString& activity, bool completed);
    void sayFailed(const QString& title, const QString& message);
    // Copies the files to folder on the file worker, then finishes with the outcome.
    void saveThenFinish(const QString& folder);
    // any thread
    static bool saveTo(const QStringList& sources, const QString& folder);
    QList<Item> items_;
    Pasteboard& pasteboard_;
    UrlOpener& opener_;
    Completion completion_;
    ItemsForActivity itemsFor_;
    bool finished_ = false;
};

} // namespace platform::ui
