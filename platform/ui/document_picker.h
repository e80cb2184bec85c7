#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform::ui {

// main thread, once the application object exists: the toolkit's file dialogs keep their own settings (the
// last folder, the view) and write them when a dialog goes away, on the main thread; they are kept in the
// user's runtime folder (in memory, for the session) so that closing a dialog never waits on a stalled home
// disk. Nothing of the app's own is kept there.
void keepDialogSettingsInMemory();

// The document picker in its export mode: the user chooses where a copy of one file goes (the desktop's save
// dialog, which asks before it replaces a file there), the file is copied there whole or not at all, and the
// copy is reported. Opens without blocking and deletes itself once closed. Main thread only.
class DocumentExportPicker : public QFileDialog
{
    Q_OBJECT
public:
    explicit DocumentExportPicker(QUrl file, QWidget* parent = nullptr);

    // The copies made: one URL, or none when the copy could not be written (the reason goes to the console).
    std::function<void(const QList<QUrl>&)> didPick = [](const QList<QUrl>&) {};
    // The user closed the picker without choosing a place.
    std::function<void()> wasCancelled = [] {};

    const QUrl& file() const { return file_; }
    // Copies the file to path, as when the user has chosen it and agreed to replace what is there; the file
    // worker copies, and didPick runs once it has.
    void exportTo(const QString& path);
    // Closes the picker as its cancel button does.
    void cancel();
    void presentOver(QWidget* parent);

private:
    // any thread
    static bool copy(const QString& source, const QString& path);
    QUrl file_;
    bool finished_ = false;
};

} // namespace platform::ui
