/*
 * Builds a share dialog that previews the given files and texts and offers one button per
 * activity. A click, or a direct call, goes through choose(), which may first swap the items
 * through the item provider and then copies to the pasteboard, hands a file to the opener, or
 * copies files into a folder on the disk worker. Every path ends in finish(), which runs at most
 * once: it hides the sheet, shows an alert for a failed save or open, hands the outcome to the
 * completion and closes the dialog, which then deletes itself.
 */
#include "platform/ui/share_sheet.h"

#include "platform/core/disk_work.h"
#include "platform/core/text_excerpt.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

namespace {
QString copyTitle()
{
    return appText(QStringLiteral("Copy"));
}
QString saveTitle()
{
    return appText(QStringLiteral("Save to Files"));
}
QString openTitle()
{
    return appText(QStringLiteral("Open"));
}
constexpr qsizetype kMaxPreviewCharacters = 600;

QString cancelTitle()
{
    return appText(QStringLiteral("Cancel"));
}
} // namespace

ShareSheet::ShareSheet(QList<Item> items, Pasteboard& pasteboard, UrlOpener& opener)
    : items_(std::move(items)), pasteboard_(pasteboard), opener_(opener)
{
    // Every path ends in close() inside finish(), so the sheet frees itself, and the callbacks
    // below must not outlive it unguarded.
    setAttribute(Qt::WA_DeleteOnClose);
    // As wide as an alert: a file's name and a few lines of text read whole, never broken inside a word.
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    setWindowTitle(appText(QStringLiteral("Share")));
    setAccessibleName(appText(QStringLiteral("Share")));
    auto* layout = new QVBoxLayout(this);
    // What is shared, as a preview of a few lines: a text of megabytes (a long transcription) is cut before
    // it reaches the label, and Copy still takes the whole of it.
    for (const auto& item : items_) {
        auto* label = new ElidedLabel(this);
        // File items show only their file name; text items are cut to at most 600 characters for
        // display, while items_ keeps the full text.
        label->setText(item.file.isEmpty() ? textExcerpt(item.text, kMaxPreviewCharacters)
                                           : item.file.fileName());
        label->setMaxLines(6);
        layout->addWidget(label);
    }
    for (const QString& title : activityTitles()) {
        auto* button = new Button(title, this);
        button->setAccessibleName(title);
        button->setTitleColor(QColor(10, 132, 255));
        button->setMinimumHeight(40);
        connect(button, &QPushButton::clicked, this, [this, title]() { choose(title); });
        layout->addWidget(button);
    }
}

QStringList ShareSheet::activityTitles() const
{
    // A single file item among any number of texts is enough to offer Save and Open.
    bool hasFile = false;
    for (const auto& item : items_)
        hasFile = hasFile || !item.file.isEmpty();
    // The order is Copy, then Save and Open when present, then Cancel last; one text item alone
    // gives just Copy and Cancel.
    QStringList titles{copyTitle()};
    if (hasFile)
        titles << saveTitle() << openTitle();
    titles << cancelTitle();
    return titles;
}

bool ShareSheet::choose(const QString& title, const QString& folder)
{
    // Once finish() has run, every further choice is refused, so a late click or call reports
    // nothing twice.
    if (finished_)
        return false;
    // Titles are compared with the translated appText strings, so a caller must pass the same text
    // the buttons show.
    if (title == cancelTitle()) {
        finish({}, false);
        return true;
    }
    // With an item provider set, items_ is replaced for the rest of the sheet's life by what it
    // returns for the chosen activity type.
    const auto resolve = [this](const char* activity) {
        if (itemsFor_)
            items_ = itemsFor_(QString::fromLatin1(activity));
    };
    if (title == copyTitle()) {
        resolve(kCopy);
        QList<PasteboardItem> entries;
        for (const auto& item : items_) {
            // Files go on the pasteboard as an encoded URI list and texts as UTF-8 plain text, one
            // pasteboard item per shared item.
            if (!item.file.isEmpty())
                entries.append(PasteboardItem{{QStringLiteral("text/uri-list"), item.file.toEncoded()}});
            else
                entries.append(PasteboardItem{{QStringLiteral("text/plain"), item.text.toUtf8()}});
        }
        pasteboard_.setItems(entries);
        finish(QString::fromLatin1(kCopy), true);
        return true;
    }
    if (title == openTitle()) {
        resolve(kOpen);
        // Only the first file item is opened; other files and texts are ignored for Open.
        const auto file = std::find_if(items_.cbegin(), items_.cend(),
                                       [](const Item& item) { return !item.file.isEmpty(); });
        if (file == items_.cend()) {
            finish(QString::fromLatin1(kOpen), false); // nothing to open is nothing opened
            return true;
        }
        // Done once the opener has answered: a file no program opens is no file shared.
        hide();
        // The opener may answer after the sheet has been closed and deleted; the QPointer turns
        // that late answer into nothing.
        QPointer<ShareSheet> self(this);
        opener_.open(QString::fromUtf8(file->file.toEncoded()), [self](bool opened) {
            if (self)
                self->finish(QString::fromLatin1(kOpen), opened);
        });
        return true;
    }
    if (title == saveTitle()) {
        resolve(kSaveToFiles);
        if (!folder.isEmpty()) {
            saveThenFinish(folder);
            return true;
        }
        // The folder dialog is a child of the sheet and deletes itself on close; choosing a folder
        // saves there, while dismissing it counts as a cancel with an empty activity, so no alert
        // is shown.
        auto* dialog = new QFileDialog(this, saveTitle());
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this,
                [this](const QString& chosen) { saveThenFinish(chosen); });
        connect(dialog, &QFileDialog::rejected, this, [this]() { finish({}, false); });
        dialog->open();
        return true;
    }
    // An unknown title changes nothing and leaves the sheet open.
    return false;
}

void ShareSheet::saveThenFinish(const QString& folder)
{
    // Recordings of any size, onto any disk the user chose: the file worker copies, and the sheet reports
    // once it has answered.
    hide();
    // Only local file paths are collected: text items are never saved.
    QStringList sources;
    for (const auto& item : items_)
        if (!item.file.isEmpty())
            sources.append(item.file.toLocalFile());
    // The worker lambda captures copies of the paths and folder, so it touches no member of the
    // sheet off the main thread; the answer comes back through finish().
    DiskWork::run(
        this, [sources, folder] { return saveTo(sources, folder); },
        [this](bool saved) { finish(QString::fromLatin1(kSaveToFiles), saved); });
}

bool ShareSheet::saveTo(const QStringList& sources, const QString& folder)
{
    // Every file is still tried after a failure: with two files where the second's name already
    // exists in the folder, the first is copied and the result is still false.
    bool ok = !sources.isEmpty(); // nothing saved is no success
    for (const QString& source : sources) {
        const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
        if (QFileInfo::exists(target) || !QFile::copy(source, target))
            ok = false; // never overwrite what the user keeps there
    }
    return ok;
}

void ShareSheet::finish(const QString& activity, bool completed)
{
    if (finished_)
        return;
    finished_ = true;
    hide();
    if (!completed && activity == QLatin1String(kSaveToFiles))
        sayFailed(
            appText(QStringLiteral("Not Saved")),
            appText(QStringLiteral("The file could not be saved in that folder. A file of the same name may "
                                   "be there already (it is kept), or the folder may be full or "
                                   "read-only: choose another folder.")));
    else if (!completed && activity == QLatin1String(kOpen))
        sayFailed(appText(QStringLiteral("Not Opened")),
                  appText(QStringLiteral("No program on this computer opens this file. Save it to Files and "
                                         "open it from there.")));
    // The completion is moved out before it runs, so completion_ is empty afterwards and a
    // callback that reaches back into the sheet cannot run it again.
    Completion completion = std::move(completion_);
    if (completion)
        completion(activity, completed);
    close();
}

void ShareSheet::sayFailed(const QString& title, const QString& message)
{
    auto* alert = new AlertController(title, message);
    alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
    // The alert goes over the window set by presentOver(), or over nothing when the sheet has no
    // parent.
    alert->presentOver(parentWidget());
}

void ShareSheet::presentOver(QWidget* parent)
{
    // The sheet becomes a dialog child of the parent's top-level window, so it stays above that
    // window, and open() shows it window-modal without blocking.
    if (parent)
        setParent(parent->window(), Qt::Dialog);
    open();
}

} // namespace platform::ui
