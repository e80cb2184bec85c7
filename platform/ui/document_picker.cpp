/*
 * Keeps the file dialogs' settings in the runtime folder and offers a save dialog that copies one
 * file to the chosen path on the disk worker. The finished_ flag lets only the first of a choice
 * or a cancel report. exportTo hides the dialog, has the worker copy, then calls didPick and
 * closes the dialog, which deletes itself on close.
 */
#include "platform/ui/document_picker.h"

#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/ui/text.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace platform::ui {

void keepDialogSettingsInMemory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return; // no runtime folder: the dialogs keep their settings where the toolkit puts them
    const QString folder = runtime + QStringLiteral("/Aurivander");
    // Both formats point at the same folder, so the settings land there whichever format the
    // dialogs use.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

DocumentExportPicker::DocumentExportPicker(QUrl file, QWidget* parent)
    : QFileDialog(parent), file_(std::move(file))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    const QString title = appText(QStringLiteral("Save to Files"));
    setWindowTitle(title);
    setAccessibleName(title);
    setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    selectFile(file_.fileName());
    connect(this, &QFileDialog::fileSelected, this, &DocumentExportPicker::exportTo);
    connect(this, &QDialog::rejected, this, [this] {
        if (finished_)
            return;
        finished_ = true;
        if (wasCancelled)
            wasCancelled();
    });
}

bool DocumentExportPicker::copy(const QString& source, const QString& path)
{
    // The same file as source and destination is left as it is, not copied onto itself. If neither
    // path exists, both canonical paths are empty and equal, and the exists check returns false.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
        return QFileInfo::exists(source); // the file is already there
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        Console::print(QStringLiteral("Export failed: ") + in.errorString());
        return false;
    }
    QSaveFile out(path);
    // QSaveFile replaces path only on commit, so a failed or short write leaves what was there
    // untouched; a write shorter than the source counts as failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() || !out.commit()) {
        Console::print(QStringLiteral("Export failed: ") + out.errorString());
        return false;
    }
    return true;
}

void DocumentExportPicker::exportTo(const QString& path)
{
    if (finished_)
        return;
    // Set before the copy starts, so a later rejection or selection reports nothing more.
    finished_ = true;
    hide();
    // The copy (of any size, onto any disk the user chose) is made by the file worker; the outcome is
    // reported once it has answered, also when the picker was closed meanwhile (didPick guards its own
    // receiver).
    QPointer<DocumentExportPicker> self(this);
    DiskWork::run(
        nullptr,
        [source = file_.toLocalFile(), path] {
            // One absolute URL on success, an empty list on failure.
            return copy(source, path) ? QList<QUrl>{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())}
                                      : QList<QUrl>{};
        },
        [self, handler = didPick](const QList<QUrl>& picked) {
            if (handler)
                handler(picked);
            if (self)
                self->close();
        });
}

void DocumentExportPicker::cancel()
{
    reject();
}

void DocumentExportPicker::presentOver(QWidget* parent)
{
    // Parented to the window as a dialog, so it stays a separate window over it.
    if (parent)
        setParent(parent->window(), Qt::Dialog);
    open();
}

} // namespace platform::ui
