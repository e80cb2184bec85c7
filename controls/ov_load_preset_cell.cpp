#include "controls/ov_load_preset_cell.h"

#include "platform/ui/elided_label.h"
#include "platform/ui/view.h"

#include <QHBoxLayout>
#include <QLabel>

namespace OVBasePackage {

OVLoadPresetCell::OVLoadPresetCell(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 8, 4);
    row->setSpacing(6);
    // A long name takes two lines and then ends in "…" (the whole name is its tool tip); it never pushes the
    // actions out of line.
    auto* title = new platform::ui::ElidedLabel(this);
    title->setMaxLines(2);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel = title;
    titleLabel->setTextFormat(Qt::PlainText);
    QFont font = titleLabel->font();
    font.setPixelSize(17);
    titleLabel->setFont(font);
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    titleLabel->setPalette(pal);
    row->addWidget(titleLabel, 1);
    setMinimumHeight(48);
}

void OVLoadPresetCell::setActions(const QStringList& titles, const QList<QColor>& colors)
{
    qDeleteAll(buttons_);
    buttons_.clear();
    // The list's first action is the outermost one: it stands at the trailing end.
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
        auto* button = new platform::ui::Button(titles[i], this);
        button->layer().background = colors.value(i, QColor(142, 142, 147));
        button->layer().cornerRadius = 6.0;
        button->setFixedHeight(36);
        button->setMinimumWidth(72);
        QFont font = button->font();
        font.setPixelSize(14);
        button->setFont(font);
        const int index = static_cast<int>(i);
        connect(button, &QPushButton::clicked, this, [this, index] { emit actionTriggered(index); });
        layout()->addWidget(button);
        buttons_.prepend(button);
    }
}

} // namespace OVBasePackage
