#include "controls/ov_load_preset_cell.h"

#include "platform/ui/view.h"

#include <QHBoxLayout>
#include <QLabel>

namespace OVBasePackage {

OVLoadPresetCell::OVLoadPresetCell(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 8, 4);
    row->setSpacing(6);
    titleLabel = new QLabel(this);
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
