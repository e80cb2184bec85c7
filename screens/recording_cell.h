#pragma once

#include "platform/ui/view.h"

#include <QFont>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

namespace Aurivander {

// How the rows of the recordings list are drawn: one delegate paints every row (a list of thousands keeps
// no widget per row). A row shows the file name, date, length and size, a coloured box, and a spinner while
// the recording is being converted. It has no behaviour of its own; the list fills each row's content.
class RecordingCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    static constexpr const char* kReuseIdentifier = "cell";
    // The model role whose value is a row's Content.
    static constexpr int kContentRole = Qt::UserRole + 1;

    // What one row shows.
    struct Content
    {
        QString name;
        QString date;
        QString duration; // empty while the length is still being read
        QString size;
        platform::ui::LayerStyle colorBox;
        bool spinning = false; // the recording is being converted
    };

    // Where a row's parts go within its rectangle, with the name as drawn (shortened in the middle, so the
    // extension stays in view).
    struct Layout
    {
        QRect colorBox;
        QRect name;
        QRect date;
        QRect spinner;
        QRect duration;
        QRect size;
        QString shownName;
    };
    static Layout layout(const QRect& row, const Content& content, const QFont& base);
    static QFont nameFont(const QFont& base);

    explicit RecordingCell(QObject* parent = nullptr);

    // The spinners' step; the list moves it on while a row is being converted.
    void setSpinnerPhase(int phase) { spinnerPhase_ = phase; }
    int spinnerPhase() const { return spinnerPhase_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int spinnerPhase_ = 0;
};

} // namespace Aurivander

Q_DECLARE_METATYPE(Aurivander::RecordingCell::Content)
