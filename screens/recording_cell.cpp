#include "screens/recording_cell.h"

#include "platform/ui/activity_indicator.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/view.h"
#include "screens/screen_style.h"

#include <QGridLayout>
#include <QLabel>

namespace Aurivander {

using style::label;

RecordingCell::RecordingCell(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    const QColor primary(Qt::black);
    const QColor secondary(99, 99, 102);
    colorBox = new platform::ui::View(this);
    colorBox->setFixedSize(14, 44);
    nameLabel = style::nameLabel(this, 17, primary, 1);
    dateLabel = label(this, 13, false, secondary);
    durationLabel = label(this, 15, false, primary);
    durationLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizeLabel = label(this, 13, false, secondary);
    sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spinner = new platform::ui::ActivityIndicator(this);
    spinner->setColor(secondary);
    spinner->setFixedSize(24, 24);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 8, 16, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    grid->addWidget(colorBox, 0, 0, 2, 1, Qt::AlignVCenter);
    grid->addWidget(nameLabel, 0, 1);
    grid->addWidget(dateLabel, 1, 1);
    grid->addWidget(spinner, 0, 2, 2, 1, Qt::AlignVCenter);
    grid->addWidget(durationLabel, 0, 3);
    grid->addWidget(sizeLabel, 1, 3);
    grid->setColumnStretch(1, 1);
}

} // namespace Aurivander
