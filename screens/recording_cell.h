#pragma once

#include <QWidget>

class QLabel;

namespace platform::ui {
class ActivityIndicator;
class View;
} // namespace platform::ui

namespace Aurivander {

// One row of the recordings list: the file name, date, length and size, a coloured box, and a spinner while
// the recording is being converted. It has no behaviour of its own; the list fills it.
class RecordingCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    static constexpr const char* kReuseIdentifier = "cell";

    explicit RecordingCell(QWidget* parent = nullptr);

    QLabel* nameLabel = nullptr;
    QLabel* dateLabel = nullptr;
    QLabel* durationLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    platform::ui::View* colorBox = nullptr;
    platform::ui::ActivityIndicator* spinner = nullptr;
};

} // namespace Aurivander
