#include "screens/list_view_controller.h"

#include "controls/color_hex.h"
#include "engine/ov_audio_engine.h"
#include "engine/recordings_manager.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"
#include "screens/player_view_controller.h"
#include "screens/recording_cell.h"
#include "screens/screen_style.h"
#include "screens/storyboard_ids.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

namespace Aurivander {

using platform::ui::AlertController;
using platform::ui::appText;

namespace {

// The date as the user's locale writes it, with the time to the second.
QString dateText(const QDateTime& date)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QStringLiteral("ss")))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(date.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(date.time(), timeFormat);
}

// A recording waiting as raw audio has no name of its own yet (the next start's conversion gives it one).
QString rowName(const Recording& recording)
{
    return recording.awaitsConversion ? appText(QStringLiteral("Waiting for conversion"))
                                      : QFileInfo(recording.url).fileName();
}

QString sizeText(const Recording& recording)
{
    return QString::asprintf("%.03f Mb", recording.size);
}

// Enter, Return and Space on the table choose the current row, as a tap does.
class ChooseOnKeys : public QObject
{
public:
    ChooseOnKeys(QListWidget* table, ListViewController* list) : QObject(table), table_(table), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
                table_->currentRow() >= 0) {
                list_->didSelectRow(table_->currentRow());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget* table_;
    ListViewController* list_;
};

} // namespace

ListViewController::ListViewController(OVAudioEngine& engine, QWidget* parent)
    : platform::ui::Screen(parent), engine_(engine)
{
    setBackgroundColor(Qt::white);
    setTitle(appText(QStringLiteral("Recordings")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 0);
    closeButton = style::closeButton(header);
    auto* titleLabel = style::label(header, 17, true, Qt::black);
    titleLabel->setText(title());
    titleLabel->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(closeButton);
    headerLayout->addWidget(titleLabel, 1);
    headerLayout->addSpacing(76);
    column->addWidget(header);
    auto* rule = new platform::ui::View(this);
    rule->setBackgroundColor(QColor(0, 0, 0, 40));
    rule->setFixedHeight(1);
    column->addWidget(rule);

    table = new QListWidget(this);
    table->setAccessibleName(title());
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setStyleSheet(QStringLiteral("QListWidget { background: white; }"
                                        "QListWidget::item { border-bottom: 1px solid #E5E5EA; }"
                                        "QListWidget::item:selected { background: #E5E5EA; }"));
    table->installEventFilter(new ChooseOnKeys(table, this));
    auto* body = new QWidget(this);
    auto* bodyGrid = new QGridLayout(body);
    bodyGrid->setContentsMargins(0, 0, 0, 0);
    bodyGrid->addWidget(table, 0, 0);
    column->addWidget(body, 1);

    noRecordingsLabel = style::label(body, 17, false, QColor(99, 99, 102));
    noRecordingsLabel->setText(
        appText(QStringLiteral("No recordings yet. Record something on the main screen "
                               "and it will be listed here.")));
    noRecordingsLabel->setWordWrap(true);
    noRecordingsLabel->setAlignment(Qt::AlignCenter);
    noRecordingsLabel->setContentsMargins(32, 0, 32, 0);
    bodyGrid->addWidget(noRecordingsLabel, 0, 0);

    connect(closeButton, &QPushButton::clicked, this, &ListViewController::closeTapped);
    connect(table, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { didSelectRow(table->row(item)); });

    addSegue(StoryboardIds::kPlayerSegue, platform::ui::Segue::Kind::Present, [this]() -> Screen* {
        Screen* screen = platform::ui::Storyboard::instantiate(StoryboardIds::kMainStoryboard,
                                                               StoryboardIds::kPlayerScreen);
        if (!screen)
            return nullptr;
        screen->setParent(this); // the list keeps the last player it opened; an older one goes
        screen->hide();
        if (player_ && !player_->isVisible())
            player_->deleteLater();
        player_ = qobject_cast<PlayerViewController*>(screen);
        return screen;
    });
}

void ListViewController::viewDidLoad()
{
    loadRecordings();
    reloadTable();
    // The handler holds the list weakly: a list that has gone away is not called.
    QPointer<ListViewController> self(this);
    engine_.subscribe(AudioEngineEvent::conversionCompleted, QString::fromLatin1(kSubscriberId), [self] {
        if (self)
            self->reload();
    });
}

void ListViewController::viewWillAppear(bool /*animated*/)
{
    if (shownBefore_)
        reload();
    shownBefore_ = true;
}

void ListViewController::loadRecordings()
{
    recordings = RecordingsManager(&engine_).recordings();
    noRecordingsLabel->setVisible(recordings.isEmpty());
}

void ListViewController::reloadTable()
{
    const int current = table->currentRow();
    table->clear();
    for (int row = 0; row < numberOfRows(); ++row) {
        auto* item = new QListWidgetItem(table);
        item->setSizeHint(QSize(0, RecordingCell::kHeight));
        table->setItemWidget(item, cellForRow(row));
    }
    if (current >= 0 && current < numberOfRows())
        table->setCurrentRow(current);
}

void ListViewController::reload()
{
    loadRecordings();
    reloadTable();
}

RecordingCell* ListViewController::cellForRow(int row)
{
    QListWidgetItem* item = table->item(row);
    auto* cell = item ? qobject_cast<RecordingCell*>(table->itemWidget(item)) : nullptr;
    if (!cell)
        cell = new RecordingCell;
    if (row < 0 || row >= numberOfRows())
        return cell;
    const Recording& recording = recordings.at(row);
    cell->nameLabel->setText(rowName(recording));
    cell->dateLabel->setText(dateText(recording.date));
    cell->durationLabel->setText(recording.durationString());
    cell->sizeLabel->setText(sizeText(recording));
    const std::optional<QColor> color = OVBasePackage::colorFromHex(rowColors().at(row % rowColors().size()));
    QColor fill = color.value_or(Qt::transparent);
    if (color)
        fill.setAlphaF(0.6f);
    cell->colorBox->layer().background = fill;
    cell->colorBox->layer().borderWidth = 1.0;
    cell->colorBox->layer().borderColor = color.value_or(Qt::transparent);
    cell->colorBox->layer().cornerRadius = 3.0;
    cell->colorBox->update();
    if (recording.isConverting) {
        cell->spinner->show();
        cell->spinner->startAnimating();
    } else {
        cell->spinner->stopAnimating();
        cell->spinner->hide();
    }
    if (item) {
        item->setData(Qt::AccessibleTextRole, accessibleRowText(recording));
        item->setData(Qt::AccessibleDescriptionRole, recording.isConverting
                                                         ? appText(QStringLiteral("Being converted"))
                                                         : appText(QStringLiteral("Opens the player")));
    }
    return cell;
}

QString ListViewController::accessibleRowText(const Recording& recording)
{
    QString text = rowName(recording) + QStringLiteral(", ") + dateText(recording.date) +
                   QStringLiteral(", ") + recording.durationString() + QStringLiteral(", ") +
                   sizeText(recording);
    if (recording.isConverting)
        text += QStringLiteral(", ") + appText(QStringLiteral("Converting"));
    return text;
}

void ListViewController::didSelectRow(int row)
{
    table->clearSelection();
    if (row < 0 || row >= numberOfRows())
        return;
    const Recording recording = recordings.at(row);
    if (recording.awaitsConversion) {
        auto* alert = new AlertController(
            appText(QStringLiteral("Not Converted Yet")),
            appText(
                QStringLiteral("There was no room on the disk to convert this recording. Its audio is kept "
                               "and is converted the next time Aurivander starts. Free some space first, "
                               "for example by deleting recordings you no longer need.")));
        alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
        presentAlert(alert);
        return;
    }
    if (!recording.isConverting) {
        chosen_ = recording;
        performSegue(StoryboardIds::kPlayerSegue);
        chosen_.reset();
        return;
    }
    auto* alert = new AlertController(
        appText(QStringLiteral("Converting")),
        appText(
            QStringLiteral("This recording is being converted to a more convenient format for you. Please "
                           "wait a few seconds for the conversion to finish.")));
    alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

void ListViewController::prepare(platform::ui::Segue& segue)
{
    auto* player = qobject_cast<PlayerViewController*>(segue.destination);
    if (segue.identifier != StoryboardIds::kPlayerSegue || !player || !chosen_)
        return;
    QPointer<ListViewController> self(this);
    player->changeHandler = [self] {
        if (self)
            self->reload();
    };
    player->recording = *chosen_;
}

void ListViewController::closeTapped()
{
    dismiss(true);
}

const QStringList& ListViewController::rowColors()
{
    static const QStringList colors{
        QStringLiteral("00c7c4"), QStringLiteral("c500ff"), QStringLiteral("ff1700"),
        QStringLiteral("976834"), QStringLiteral("9c8c59"), QStringLiteral("00a000"),
        QStringLiteral("7b00ff"), QStringLiteral("bf0123"), QStringLiteral("fee800"),
        QStringLiteral("896f9f"), QStringLiteral("6ec41b"), QStringLiteral("005dff"),
        QStringLiteral("fa0085"), QStringLiteral("ffbe0c"), QStringLiteral("74899e"),
        QStringLiteral("bee300"), QStringLiteral("1ebbfe"), QStringLiteral("ff83f1"),
        QStringLiteral("ff7900"), QStringLiteral("000000"),
    };
    return colors;
}

} // namespace Aurivander
