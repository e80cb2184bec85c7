// The preset list and the name entry, presented over a screen as the equaliser panel does.
#include "controls/ov_load_preset_cell.h"
#include "controls/ov_load_preset_view_controller.h"
#include "controls/ov_save_preset_view_controller.h"
#include "controls/overlay_helpers.h"
#include "controls/preset_screens.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/planted_files.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/temp_home.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace OVBasePackage;
using platform::ui::AlertController;
using testing_support::waitUntil;

namespace {

OVPresetPtr stored(const QString& name)
{
    auto preset = std::make_shared<OVPresetStruct>();
    preset->name = name;
    preset->filterSet = {OVPreset{90, 0, 0, 0.8, 2.0, true}};
    EXPECT_TRUE(preset->save());
    return preset;
}

AlertController* lastAlert()
{
    const auto open = AlertController::openAlerts();
    return open.isEmpty() ? nullptr : open.last();
}

QStringList rowNames(const OVLoadPresetViewController& screen)
{
    QStringList names;
    for (int i = 0; i < screen.tblView->count(); ++i)
        names << qobject_cast<OVLoadPresetCell*>(screen.tblView->itemWidget(screen.tblView->item(i)))
                     ->titleLabel->text();
    names.sort();
    return names;
}

class PresetScreens : public ::testing::Test
{
protected:
    PresetScreens()
    {
        presenter.resize(390, 844);
        presenter.show();
    }
    ~PresetScreens() override
    {
        for (AlertController* alert : AlertController::openAlerts())
            alert->close();
        if (presenter.presentedScreen())
            presenter.dismiss(false);
        platform::ui::Storyboard::reset();
    }
    // Opens the list; returns the screen. Answers land in chosen.
    OVLoadPresetViewController& openList()
    {
        presentLoadPreset(presenter, [this](std::optional<OVPresetPtr> p) { chosen.push_back(p); });
        clock.advance(1.0);
        OVLoadPresetViewController& list = sharedLoadPresetScreen();
        waitForRows(list);
        return list;
    }
    // The folder is read on a worker: the rows come once it has been.
    static void waitForRows(const OVLoadPresetViewController& list)
    {
        EXPECT_TRUE(waitUntil([&] { return !list.isReading(); }, 20000));
    }
    void dismiss() { presenter.dismiss(false); }

    testing_support::TempHome home;
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped{clock};
    platform::ui::Screen presenter;
    std::vector<std::optional<OVPresetPtr>> chosen;
};

} // namespace

TEST_F(PresetScreens, TheListIsReadOnEveryPresentationAndNamesAreText)
{
    stored(QStringLiteral("Morning"));
    auto& list = openList();
    EXPECT_EQ(presenter.presentedScreen(), &list);
    EXPECT_EQ(rowNames(list), QStringList{"Morning"});
    dismiss();

    stored(QStringLiteral("<b>Loud</b> & ../../etc"));
    openList();
    EXPECT_EQ(rowNames(list), (QStringList{"<b>Loud</b> & ../../etc", "Morning"}));
    for (auto* cell : list.tblView->findChildren<OVLoadPresetCell*>())
        EXPECT_EQ(cell->titleLabel->textFormat(), Qt::PlainText);

    // With the keyboard in the list its first row is marked and the arrows move from there; Enter on a row
    // chooses it; the screen stays until its presenter dismisses it.
    presenter.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&presenter));
    list.tblView->setFocus();
    ASSERT_TRUE(list.tblView->hasFocus());
    EXPECT_EQ(list.tblView->currentRow(), 0);
    EXPECT_TRUE(list.tblView->item(0)->isSelected());
    QTest::keyClick(list.tblView, Qt::Key_Down);
    EXPECT_EQ(list.tblView->currentRow(), 1);
    QTest::keyClick(list.tblView, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1u);
    ASSERT_TRUE(chosen[0].has_value());
    EXPECT_EQ((*chosen[0])->fileUrl, list.options[1]->fileUrl);
    EXPECT_EQ(presenter.presentedScreen(), &list);

    // Escape cancels with none.
    QTest::keyClick(&list, Qt::Key_Escape);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_FALSE(chosen[1].has_value());
}

// A progress veil over the list, its own or its presenter's (drawn over the card), takes every key: Escape
// typed at the progress box, at the rows under it or at the card reaches nothing under it (the card's own
// Escape does not cancel), and once the veil goes Escape cancels again.
TEST_F(PresetScreens, EscapeUnderAProgressVeilReachesNothingUnderIt)
{
    stored(QStringLiteral("Morning"));
    auto& list = openList();
    presenter.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&presenter));
    list.tblView->setFocus();
    const struct
    {
        const char* what;
        platform::ui::Screen* veiled;
    } cases[] = {{"the list's own veil", &list}, {"the presenter's veil, drawn over the list", &presenter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ov_showLoadingOverlay(*c.veiled, QStringLiteral("Saving"), false);
        clock.advance(1.0);
        QCoreApplication::processEvents();
        for (QWidget* at : {QApplication::focusWidget(), static_cast<QWidget*>(list.tblView),
                            static_cast<QWidget*>(&list)}) {
            ASSERT_NE(at, nullptr);
            QTest::keyClick(at, Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(chosen.empty()) << "Escape under the veil cancelled the list";
        EXPECT_EQ(presenter.presentedScreen(), &list);
        ov_hideLoadingOverlay(*c.veiled, false);
        QCoreApplication::processEvents();
    }
    QTest::keyClick(&list, Qt::Key_Escape);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_FALSE(chosen[0].has_value());
}

TEST_F(PresetScreens, DeleteAsksFirstAndRenameRefusesAnEmptyName)
{
    const OVPresetPtr walk = stored(QStringLiteral("Walk"));
    auto& list = openList();
    ASSERT_EQ(list.numberOfRows(), 1);
    const auto actions = list.trailingSwipeActions(0);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].title, QStringLiteral("Delete"));
    EXPECT_TRUE(actions[0].destructive);
    EXPECT_EQ(actions[1].title, QStringLiteral("Rename"));

    // The Delete key (the full swipe) asks first; cancelling keeps the row.
    list.tblView->setCurrentRow(0);
    QTest::keyClick(list.tblView, Qt::Key_Delete);
    AlertController* sheet = lastAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->style(), AlertController::Style::ActionSheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("Delete Preset"));
    EXPECT_EQ(sheet->message(), QStringLiteral("Are you sure you want to delete the preset 'Walk'?"));
    EXPECT_EQ(sheet->actionTitles(), (QStringList{"Yes, Delete now", "Cancel"}));
    sheet->answer(QStringLiteral("Cancel"));
    EXPECT_EQ(list.numberOfRows(), 1);

    // Rename to nothing, to blanks, or to characters that draw nothing (zero-width spaces, a joiner and a
    // byte-order mark, a Hangul filler): refused; Close brings the entry back with the unchanged name.
    QTest::keyClick(list.tblView, Qt::Key_F2);
    AlertController* rename = lastAlert();
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->title(), QStringLiteral("Enter Name"));
    EXPECT_EQ(rename->textFields().first()->text(), QStringLiteral("Walk"));
    for (const QString& blank : {QString(), QStringLiteral("  \t "), QStringLiteral("\u200B\u200B"),
                                 QStringLiteral("\u2060\uFEFF \u200D"), QStringLiteral("\u3164")}) {
        rename->textFields().first()->setText(blank);
        rename->answer(QStringLiteral("Save"));
        AlertController* refusal = lastAlert();
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->title(), QStringLiteral("Ensure name is not empty"));
        refusal->answer(QStringLiteral("Close"));
        rename = lastAlert();
        ASSERT_NE(rename, nullptr);
        EXPECT_EQ(rename->textFields().first()->text(), QStringLiteral("Walk"));
    }
    rename->textFields().first()->setText(QStringLiteral("Evening walk"));
    rename->answer(QStringLiteral("Save"));
    waitForRows(list);
    EXPECT_EQ(rowNames(list), QStringList{"Evening walk"});
    EXPECT_EQ(list.options[0]->fileUrl, walk->fileUrl); // the same file, rewritten
    EXPECT_EQ(OVPresetStruct::fromFile(*walk->fileUrl)->name, QStringLiteral("Evening walk"));

    // Deleting the last preset leaves an empty list.
    list.tblView->setCurrentRow(0);
    QTest::keyClick(list.tblView, Qt::Key_Delete);
    lastAlert()->answer(QStringLiteral("Yes, Delete now"));
    waitForRows(list);
    EXPECT_EQ(list.numberOfRows(), 0);
    EXPECT_EQ(list.tblView->count(), 0);
    EXPECT_TRUE(OVPresetStruct::allPresets().empty());
}

// A preset file that cannot be read whole gets a row that says so with the file's name, never a blank one;
// its tool tip and what a screen reader says of it add why. A readable preset beside them keeps its name.
TEST_F(PresetScreens, AnUnreadablePresetFilesRowSaysSoWithTheFilesName)
{
    stored(QStringLiteral("Morning"));
    const QString folder = OVPresetStruct::presetsFolder();
    const struct
    {
        const char* file;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"empty.preset", "", "it is empty"},
        {"text.preset", "bass up a little", "it is not a preset file"},
        {"types.preset", R"({"name": 7, "presets": [{"gain": "loud"}]})",
         "some of its values are not what a preset holds"},
        {"deep.preset", QByteArray(5000, '[') + QByteArray(5000, ']'), "it is nested too deeply"},
        {"huge.preset", R"({"name": "Huge", "presets": [{"gain": 1e999}]})",
         "it holds a number out of range"},
    };
    QStringList shown{QStringLiteral("Morning")};
    QStringList said{QStringLiteral("Morning")};
    for (const auto& c : cases) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        shown << QStringLiteral("Unreadable: %1").arg(QLatin1String(c.file));
        said << QStringLiteral("Cannot read \u201C%1\u201D: %2")
                    .arg(QLatin1String(c.file), QLatin1String(c.why));
    }
    shown.sort();
    said.sort();
    auto& list = openList();
    EXPECT_EQ(rowNames(list), shown);
    QStringList spoken;
    QStringList tips;
    for (int row = 0; row < list.tblView->count(); ++row) {
        spoken << list.tblView->item(row)->text();
        tips << qobject_cast<OVLoadPresetCell*>(list.tblView->itemWidget(list.tblView->item(row)))
                    ->titleLabel->toolTip();
    }
    spoken.sort();
    tips.sort();
    EXPECT_EQ(spoken, said);
    EXPECT_EQ(tips, said);
    EXPECT_TRUE(testing_support::saveScreenshot(presenter, QStringLiteral("preset_load_unreadable.png")));
}

// The rename prompt from the keyboard alone: F2 opens it with the keyboard in its field; blanks are refused and
// the refusal's Return brings the prompt back; Escape leaves it, with the keyboard back in the list. A prompt
// left open goes with the list when the list closes.
TEST_F(PresetScreens, TheRenamePromptIsLeftByTheKeyboardAndGoesWithTheList)
{
    stored(QStringLiteral("Walk"));
    auto& list = openList();
    presenter.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&presenter));
    list.tblView->setFocus();
    list.tblView->setCurrentRow(0);
    const auto comeIn = [&] {
        clock.advance(1.0);
        QCoreApplication::processEvents();
    };
    const auto typeAtFocus = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(QApplication::focusWidget(), nullptr) << "something has the keyboard";
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    const auto hasKeyboard = [](const QWidget* widget) {
        return widget && (widget == QApplication::focusWidget() || widget->isAncestorOf(QApplication::focusWidget()));
    };

    QTest::keyClick(list.tblView, Qt::Key_F2);
    comeIn();
    AlertController* prompt = lastAlert();
    ASSERT_NE(prompt, nullptr);
    ASSERT_EQ(prompt->title(), QStringLiteral("Enter Name"));
    EXPECT_TRUE(hasKeyboard(prompt));
    typeAtFocus(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("   "));
    typeAtFocus(Qt::Key_Return);
    comeIn();
    AlertController* refusal = lastAlert();
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->title(), QStringLiteral("Ensure name is not empty"));
    EXPECT_TRUE(hasKeyboard(refusal));
    typeAtFocus(Qt::Key_Return);
    comeIn();
    prompt = lastAlert();
    ASSERT_NE(prompt, nullptr);
    ASSERT_EQ(prompt->title(), QStringLiteral("Enter Name"));
    EXPECT_TRUE(hasKeyboard(prompt));
    typeAtFocus(Qt::Key_Escape);
    comeIn();
    EXPECT_TRUE(AlertController::openAlerts().isEmpty());
    EXPECT_TRUE(hasKeyboard(&list));
    EXPECT_EQ(rowNames(list), QStringList{"Walk"});

    // The prompt again; the list closes under it (its Cancel): the prompt goes too.
    list.tblView->setFocus();
    QTest::keyClick(list.tblView, Qt::Key_F2);
    comeIn();
    ASSERT_EQ(AlertController::openAlerts().size(), 1);
    presenter.dismiss(true);
    comeIn();
    EXPECT_TRUE(AlertController::openAlerts().isEmpty());
    EXPECT_EQ(presenter.presentedScreen(), nullptr);
}

// The Delete of a row runs on the file worker: while its disk stands still, the answer makes no file-system
// call on the main thread, the window answers and the row stays; once the disk answers, the row and the file
// are gone.
TEST_F(PresetScreens, ADeleteWaitsForTheDiskWithoutHoldingTheWindow)
{
    const OVPresetPtr walk = stored(QStringLiteral("Walk"));
    auto& list = openList();
    ASSERT_EQ(list.numberOfRows(), 1);
    {
        testing_support::HeldDiskClick held([&] {
            list.tblView->setCurrentRow(0);
            QTest::keyClick(list.tblView, Qt::Key_Delete);
            EXPECT_TRUE(lastAlert()->answer(QStringLiteral("Yes, Delete now")));
        });
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_TRUE(list.isReading());
        EXPECT_EQ(list.numberOfRows(), 1);
        EXPECT_TRUE(QFileInfo::exists(*walk->fileUrl));
    }
    waitForRows(list);
    EXPECT_EQ(list.numberOfRows(), 0);
    EXPECT_FALSE(QFileInfo::exists(*walk->fileUrl));
}

// Renaming from the list what the app could not read (a file of plain text, listed without a name), or a
// preset deleted while the list was open, is refused and said; the file stays as it was, or stays gone.
TEST_F(PresetScreens, ARenameThatCannotBeMadeIsSaidAndWritesNothing)
{
    const QString notes = OVPresetStruct::presetsFolder() + QStringLiteral("/notes.preset");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("call the audiologist on Monday");
    }
    const OVPresetPtr walk = stored(QStringLiteral("Walk"));
    auto& list = openList();
    ASSERT_EQ(list.numberOfRows(), 2);
    ASSERT_TRUE(QFile::remove(*walk->fileUrl)); // deleted by hand while the list is open

    struct Case
    {
        const char* what;
        QString path;
        const char* said;
    };
    const Case cases[] = {
        {"deleted meanwhile", *walk->fileUrl, "The preset was deleted meanwhile."},
        {"plain text", notes,
         "The preset's file holds something this app cannot read, so it is left as it is."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int row = 0;
        while (row < list.numberOfRows() && list.options[std::size_t(row)]->fileUrl != c.path)
            ++row;
        ASSERT_LT(row, list.numberOfRows());
        const QString nameBefore = list.options[std::size_t(row)]->name;
        list.tblView->setCurrentRow(row);
        QTest::keyClick(list.tblView, Qt::Key_F2);
        AlertController* rename = lastAlert();
        ASSERT_NE(rename, nullptr);
        rename->textFields().first()->setText(QStringLiteral("renamed"));
        rename->answer(QStringLiteral("Save"));
        waitForRows(list);
        AlertController* refusal = lastAlert();
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->title(), QStringLiteral("Preset Not Renamed"));
        EXPECT_EQ(refusal->message(), QString::fromUtf8(c.said));
        EXPECT_TRUE(testing_support::saveScreenshot(*refusal, QStringLiteral("preset_rename_refused.png")));
        refusal->answer(QStringLiteral("Close"));
        EXPECT_EQ(lastAlert(), nullptr);
    }
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("call the audiologist on Monday"));
    EXPECT_FALSE(QFileInfo::exists(*walk->fileUrl));
    ASSERT_EQ(list.numberOfRows(), 1) << "the list shows what the folder holds";
    EXPECT_EQ(list.options[0]->name, QString());
}

// Enter on the delete confirmation, or Tab to the destructive action and Enter, keeps the preset; Escape
// closes the confirmation (the offscreen platform has no window manager: the test activates the sheet).
TEST_F(PresetScreens, KeysNeverDeleteAPreset)
{
    const OVPresetPtr walk = stored(QStringLiteral("Walk"));
    auto& list = openList();
    const std::vector<std::vector<Qt::Key>> answers = {
        {Qt::Key_Return}, {Qt::Key_Tab, Qt::Key_Return}, {Qt::Key_Backtab, Qt::Key_Enter}, {Qt::Key_Escape}};
    for (const auto& keys : answers) {
        list.tblView->setFocus();
        list.tblView->setCurrentRow(0);
        QTest::keyClick(list.tblView, Qt::Key_Delete);
        AlertController* sheet = lastAlert();
        ASSERT_NE(sheet, nullptr);
        QApplication::setActiveWindow(sheet);
        clock.advance(1.0); // keys count once the confirmation has come in
        for (Qt::Key key : keys) {
            ASSERT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        EXPECT_EQ(lastAlert(), nullptr) << keys.size() << " keys";
        waitForRows(list);
        EXPECT_EQ(list.numberOfRows(), 1) << keys.size() << " keys";
        EXPECT_TRUE(QFile::exists(*walk->fileUrl));
        QApplication::setActiveWindow(&presenter);
    }
}

// A FIFO, a link to /dev/zero and a file of 321 MB among the presets: the list opens and shows the rest (the
// huge file as a row that says why it was not read, which can be deleted from there).
TEST_F(PresetScreens, TheListOpensOverFifosDevicesAndHugeFiles)
{
    stored(QStringLiteral("Morning"));
    const QString folder = OVPresetStruct::presetsFolder() + QLatin1Char('/');
    testing_support::plantFifo(folder + QStringLiteral("fifo.preset"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("zero.preset")));
    testing_support::plantSparseFile(folder + QStringLiteral("huge.preset"), qint64(321) << 20);
    auto& list = openList();
    EXPECT_EQ(rowNames(list), (QStringList{"Morning", "Unreadable: huge.preset"}));
    EXPECT_EQ(OVPresetStruct::fromFile(folder + QStringLiteral("huge.preset"))->listedDescription(),
              QStringLiteral("Cannot read \u201Chuge.preset\u201D: it is larger than 1048576 bytes"));
}

// Ten thousand presets: the screen is up before the folder has been read (the reading runs on a worker),
// and the rows then carry cells only where they are in view.
TEST_F(PresetScreens, TenThousandPresetsListWithoutACellPerRow)
{
    const QString folder = OVPresetStruct::presetsFolder() + QLatin1Char('/');
    constexpr int kCount = 10000;
    for (int i = 0; i < kCount; ++i) {
        QFile file(folder + QStringLiteral("%1.preset").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"name": "Preset )" + QByteArray::number(i) + R"(", "presets": []})");
    }
    presentLoadPreset(presenter, [this](std::optional<OVPresetPtr> p) { chosen.push_back(p); });
    clock.advance(1.0);
    auto& list = sharedLoadPresetScreen();
    EXPECT_EQ(presenter.presentedScreen(), &list);
    EXPECT_TRUE(list.isReading()) << "the folder was read on the main thread";
    waitForRows(list);
    ASSERT_EQ(list.numberOfRows(), kCount);
    ASSERT_EQ(list.tblView->count(), kCount);
    const int cells = static_cast<int>(list.tblView->findChildren<OVLoadPresetCell*>().size());
    EXPECT_GT(cells, 0);
    EXPECT_LT(cells, 40);
    // Every row still has its name for assistive technology, and a row scrolled to gets its cell.
    EXPECT_EQ(list.tblView->item(kCount - 1)->text(), list.options.back()->name);
    list.tblView->scrollToBottom();
    QCoreApplication::processEvents();
    auto* last = qobject_cast<OVLoadPresetCell*>(list.tblView->itemWidget(list.tblView->item(kCount - 1)));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->titleLabel->text(), list.options.back()->name);
    EXPECT_LT(list.tblView->findChildren<OVLoadPresetCell*>().size(), 80);
}

TEST_F(PresetScreens, SaveScreenHandsBackTheNameAndKeepsIt)
{
    std::vector<std::optional<QString>> names;
    presentSavePreset(presenter, [&](std::optional<QString> name) { names.push_back(name); });
    clock.advance(1.0);
    auto& save = sharedSavePresetScreen();
    EXPECT_EQ(save.titleLabel->text(), QStringLiteral("Save Equalizer Settings"));
    EXPECT_EQ(save.nameTextField->placeholderText(), QStringLiteral("Enter Name"));
    QApplication::setActiveWindow(&presenter);
    EXPECT_TRUE(save.nameTextField->hasFocus());
    QTest::keyClicks(save.nameTextField, QStringLiteral("Concert"));
    QTest::keyClick(save.nameTextField, Qt::Key_Return);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], QStringLiteral("Concert"));
    EXPECT_EQ(presenter.presentedScreen(), &save); // the presenter dismisses
    dismiss();

    presentSavePreset(presenter, [&](std::optional<QString> name) { names.push_back(name); });
    clock.advance(1.0);
    EXPECT_EQ(save.nameTextField->text(), QStringLiteral("Concert"));
    QTest::mouseClick(save.cancelButton, Qt::LeftButton);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_FALSE(names[1].has_value());
    // A click on the backdrop beside the card cancels too.
    QTest::mouseClick(&save, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(names.size(), 3u);

    // Return in an empty or blank entry is refused as a rename to one is: nothing is handed back, and the
    // entry stays open with the keyboard once the refusal is closed.
    QApplication::setActiveWindow(&presenter);
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        save.nameTextField->setText(blank);
        QTest::keyClick(save.nameTextField, Qt::Key_Return);
        EXPECT_EQ(names.size(), 3u);
        AlertController* refusal = lastAlert();
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->title(), QStringLiteral("Ensure name is not empty"));
        refusal->answer(QStringLiteral("Close"));
        EXPECT_EQ(AlertController::openAlerts().size(), 0);
        EXPECT_EQ(presenter.presentedScreen(), &save);
        EXPECT_TRUE(save.nameTextField->hasFocus());
    }
}

TEST_F(PresetScreens, AReaderReachesEveryRowAndItsActionsByName)
{
    stored(QStringLiteral("Morning"));
    stored(QStringLiteral("Evening"));
    auto& list = openList();
    ASSERT_EQ(list.tblView->count(), 2);
    const QStringList reached = testing_support::accessibleElements(&presenter);
    for (const char* name :
         {"Evening", "Delete Evening", "Rename Evening", "Morning", "Delete Morning", "Rename Morning"})
        EXPECT_TRUE(reached.contains(QString::fromUtf8(name)))
            << name << " not in " << reached.join(", ").toStdString();
    EXPECT_TRUE(testing_support::isAccessible(&presenter));

    // The tree holds together as a reader walks it up and down: each row knows the list as its parent and
    // its place in it, and each action button the row it stands in.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list.tblView);
    ASSERT_EQ(rows->childCount(), 2);
    for (int i = 0; i < rows->childCount(); ++i) {
        QAccessibleInterface* row = rows->child(i);
        ASSERT_TRUE(row && row->isValid()) << i;
        EXPECT_EQ(row->parent(), rows) << i;
        EXPECT_EQ(rows->indexOfChild(row), i);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), list.options[static_cast<std::size_t>(i)]->name);
        int buttons = 0;
        for (int j = 0; j < row->childCount(); ++j) {
            QAccessibleInterface* part = row->child(j);
            EXPECT_EQ(part->parent(), row);
            EXPECT_EQ(row->indexOfChild(part), j);
            buttons += part->role() == QAccessible::Button;
        }
        EXPECT_EQ(buttons, 2) << i;
    }

    // A reader's press on a row chooses it, and one on Rename opens the rename prompt.
    rows->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(chosen.size(), 1u);
    ASSERT_TRUE(chosen[0].has_value());
    EXPECT_EQ((*chosen[0])->name, list.options[1]->name);
    auto* cell = qobject_cast<OVLoadPresetCell*>(list.tblView->itemWidget(list.tblView->item(0)));
    ASSERT_TRUE(cell);
    QAccessibleInterface* rename = nullptr;
    for (platform::ui::Button* button : cell->actionButtons())
        if (button->accessibleName().startsWith(QStringLiteral("Rename")))
            rename = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(rename);
    rename->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([] { return lastAlert() != nullptr; }));
}

TEST_F(PresetScreens, Screenshots)
{
    stored(QStringLiteral("Morning walk"));
    stored(QStringLiteral("Lecture hall"));
    stored(QStringLiteral("TV evening"));
    openList();
    EXPECT_TRUE(testing_support::saveScreenshot(presenter, QStringLiteral("preset_load_screen.png")));
    EXPECT_TRUE(testing_support::isAccessible(&presenter));
    dismiss();
    presentSavePreset(presenter, [](std::optional<QString>) {});
    clock.advance(1.0);
    sharedSavePresetScreen().nameTextField->setText(QStringLiteral("Restaurant"));
    EXPECT_TRUE(testing_support::saveScreenshot(presenter, QStringLiteral("preset_save_screen.png")));
    EXPECT_TRUE(testing_support::isAccessible(&presenter));
}

// A name longer than its row ends in "…" and keeps its row's Rename and Delete in line with every other
// row's, at the phone's width and at the narrowest window.
TEST_F(PresetScreens, LongNamesEndInAnEllipsisAndKeepTheRowsActionsInLine)
{
    const QString longName =
        QStringLiteral("Saturday afternoon concert in the old town hall, second balcony");
    stored(longName);
    stored(QStringLiteral("Lecture hall"));
    stored(QStringLiteral("Averyveryveryveryveryveryverylongwordwithoutanyspacesatallinit"));
    for (int width : {390, 331}) {
        SCOPED_TRACE(width);
        presenter.resize(width, 600);
        auto& list = openList();
        QCoreApplication::processEvents();
        std::vector<int> deleteLefts;
        std::vector<int> renameLefts;
        for (int i = 0; i < list.tblView->count(); ++i) {
            auto* cell = qobject_cast<OVLoadPresetCell*>(list.tblView->itemWidget(list.tblView->item(i)));
            ASSERT_NE(cell, nullptr);
            const QList<platform::ui::Button*> buttons = cell->actionButtons();
            ASSERT_EQ(buttons.size(), 2);
            for (platform::ui::Button* b : buttons) {
                EXPECT_TRUE(cell->rect().contains(b->geometry())) << b->text().toStdString();
                EXPECT_FALSE(b->geometry().intersects(cell->titleLabel->geometry()))
                    << b->text().toStdString();
            }
            deleteLefts.push_back(cell->mapTo(&list, buttons[0]->geometry().topLeft()).x());
            renameLefts.push_back(cell->mapTo(&list, buttons[1]->geometry().topLeft()).x());
            auto* title = qobject_cast<platform::ui::ElidedLabel*>(cell->titleLabel);
            ASSERT_NE(title, nullptr);
            // Up to two lines, drawn inside the row; what does not fit ends in "…".
            const QStringList shown = title->shownLines();
            ASSERT_GE(shown.size(), 1);
            ASSERT_LE(shown.size(), 2);
            EXPECT_GE(title->height(), static_cast<int>(shown.size()) * title->fontMetrics().lineSpacing());
            if (title->text() == longName || title->text().startsWith(QLatin1String("Avery"))) {
                EXPECT_TRUE(shown.last().endsWith(QStringLiteral("…"))) << shown.last().toStdString();
            } else {
                EXPECT_EQ(shown.join(QLatin1Char(' ')), title->text());
            }
            EXPECT_EQ(title->toolTip(), title->text());
        }
        EXPECT_EQ(std::set<int>(deleteLefts.begin(), deleteLefts.end()).size(), 1u) << "Delete in line";
        EXPECT_EQ(std::set<int>(renameLefts.begin(), renameLefts.end()).size(), 1u) << "Rename in line";
        EXPECT_TRUE(testing_support::saveScreenshot(
            presenter, QStringLiteral("preset_load_long_names_%1.png").arg(width)));
        dismiss();
        clock.advance(1.0);
    }
}
