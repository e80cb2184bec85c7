/*
 * Builds a segmented control from checkable push buttons in an exclusive QButtonGroup, laid out in
 * a margin-free row with no gaps. Each button's group id is its index in titles, so every accessor
 * maps a segment index to a button through group_->button(). An index with no button changes
 * nothing and gives an empty title. valueChanged comes from the group's idClicked, which a user
 * click or tapSegment's click() fires but setChecked does not.
 */
#include "export/segmented_control.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace OVBasePackage {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #0a84ff; color: #0a84ff; background: white; padding: 5px 10px; }"
        "QPushButton:checked { background: #0a84ff; color: white; }"
        "QPushButton:focus { border: 2px solid #0a5fc0; }"));
    // Ids 0..n-1 follow the order of titles, and stretch 1 gives every button an equal share of
    // the width.
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i], this);
        button->setCheckable(true);
        button->setAccessibleName(titles[i]);
        button->setFocusPolicy(Qt::StrongFocus);
        group_->addButton(button, i);
        layout_->addWidget(button, 1);
    }
    // The first segment starts selected; with no titles nothing is checked.
    if (!titles.isEmpty())
        group_->button(0)->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int) { emit valueChanged(); });
}

int SegmentedControl::numberOfSegments() const
{
    return static_cast<int>(group_->buttons().size());
}

void SegmentedControl::setTitleForSegment(const QString& title, int segment)
{
    if (auto* button = group_->button(segment)) {
        button->setText(title);
        button->setAccessibleName(title);
    }
}

QString SegmentedControl::titleForSegment(int segment) const
{
    const auto* button = group_->button(segment);
    return button ? button->text() : QString();
}

int SegmentedControl::selectedSegmentIndex() const
{
    // checkedId gives -1 when no button is checked, as with an empty title list.
    return group_->checkedId();
}

void SegmentedControl::setSelectedSegmentIndex(int segment)
{
    if (auto* button = group_->button(segment))
        button->setChecked(true);
}

void SegmentedControl::tapSegment(int segment)
{
    if (auto* button = group_->button(segment))
        button->click();
}

} // namespace OVBasePackage
