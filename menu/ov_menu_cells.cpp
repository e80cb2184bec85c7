/*
 * Builds the menu's row widgets and the table that stacks them. OVMenuCell turns a mouse click,
 * Return, Enter or Space, and an assistive press action into one tapped signal; its subclasses
 * only lay out their content and dim their text while pressed. On reloadData, OVMenuTable asks its
 * DataSource for sections and rows and inserts each returned cell into a vertical layout inside a
 * scroll area. It chains the Tab order in display order and routes each cell's tapped back through
 * selectRow. Cells a reload removes wait in a multimap pool keyed by reuseIdentifier, and
 * dequeueReusableCell hands them out before it builds new ones from the prototypes.
 */
#include "menu/ov_menu_cells.h"

#include "controls/package_resources.h"
#include "platform/ui/elided_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace OVBasePackage {

using platform::ui::setAlpha;

namespace {
// Alpha of a pressed row's text; releasing restores 1.0.
constexpr double kHighlightedAlpha = 0.7;
const QColor kText(0x20, 0x20, 0x24);
const QColor kSubtext(0x6b, 0x6b, 0x72);
const QColor kLine(0xdd, 0xdd, 0xe2);

// A row's text: it wraps onto up to maxLines lines within the row and ends in "…" past them, so that no text
// widens its row beyond the panel (the panel would then scroll sideways and cut it).
QLabel* label(QWidget* parent, int pointSize, bool bold, const QColor& color, int maxLines)
{
    auto* l = new platform::ui::ElidedLabel(parent);
    l->setMaxLines(maxLines);
    QFont font = l->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}
} // namespace

namespace {

// A row read as a button with a press action (a plain widget has neither).
class MenuCellAccessible final : public QAccessibleWidget
{
public:
    // The Button role makes assistive technology announce the row as a button rather than a plain
    // widget.
    explicit MenuCellAccessible(OVMenuCell* cell) : QAccessibleWidget(cell, QAccessible::Button) {}
    QStringList actionNames() const override
    {
        // The press action is listed first, ahead of the base widget's actions.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        // The press emits the cell's own tapped signal, so it takes the same path as a click,
        // through the table's connection to selectRow.
        if (action == pressAction())
            emit static_cast<OVMenuCell*>(widget())->tapped();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Qt consults the factory for each object it builds an accessible interface for; null lets Qt fall
// back to its default interfaces.
QAccessibleInterface* menuCellAccessibleFactory(const QString&, QObject* object)
{
    auto* cell = qobject_cast<OVMenuCell*>(object);
    if (!cell || qobject_cast<OVSocialMenuCell*>(object))
        return nullptr; // the social row is a group of its own buttons
    return new MenuCellAccessible(cell);
}

} // namespace

OVMenuCell::OVMenuCell(QWidget* parent) : QWidget(parent)
{
    // The function-local static installs the factory once per process, on the first cell built,
    // however many cells follow.
    static const bool factoryInstalled = (QAccessible::installFactory(menuCellAccessibleFactory), true);
    (void)factoryInstalled;
    // Lets a style sheet paint the background of this plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    // Tab and click both give focus, which keyboard selection and the focus ring depend on.
    setFocusPolicy(Qt::StrongFocus);
}

void OVMenuCell::keyPressEvent(QKeyEvent* event)
{
    // Accepting stops the key reaching the scroll area or panel; other keys go to the base class,
    // which leaves them to propagate.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OVMenuCell::paintEvent(QPaintEvent* event)
{
    // The ring is drawn over the base painting and only while the row has focus.
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset 8 px at the sides and 2 px at the top and bottom: on a 52 px action row the ring is 48
    // px high, with 6 px corners.
    platform::ui::paintFocusRing(painter, QRectF(rect()).adjusted(8, 2, -8, -2), 6.0);
}

void OVMenuCell::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so that paintEvent, which reads hasFocus, draws the ring.
    update();
}

void OVMenuCell::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Repaints so that the ring disappears.
    update();
}

// Rows have nothing to dim by default; the subclasses fade their text.
void OVMenuCell::setHighlighted(bool /*highlighted*/, bool /*animated*/) {}

void OVMenuCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setHighlighted(true, false);
    // Accepting the press keeps this cell as the receiver of the matching release.
    event->accept();
}

void OVMenuCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Every left release clears the highlight, but only one that ends inside the row taps it: on a
    // 52 px row, a release at y = 60 after dragging off selects nothing.
    if (event->button() != Qt::LeftButton)
        return;
    setHighlighted(false, true);
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}

OVActionMenuCell::OVActionMenuCell(QWidget* parent) : OVMenuCell(parent)
{
    setFixedHeight(52);
    // The title wraps onto at most two lines.
    titleLabel = label(this, 16, false, kText, 2);
    lineView = new platform::ui::View(this);
    lineView->setBackgroundColor(kLine);
    lineView->setFixedHeight(1);
    // The stretches centre the title vertically, and the separator sits on the bottom edge.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    layout->addStretch();
    layout->addWidget(titleLabel);
    layout->addStretch();
    layout->addWidget(lineView);
}

void OVActionMenuCell::prepareForReuse()
{
    // A reused cell starts again with its line shown; the data source's setup then sets showLine
    // and visibility for the new row.
    showLine = true;
    lineView->show();
}

void OVActionMenuCell::setHighlighted(bool highlighted, bool /*animated*/)
{
    setAlpha(titleLabel, highlighted ? kHighlightedAlpha : 1.0);
}

OVAppMenuCell::OVAppMenuCell(QWidget* parent) : OVMenuCell(parent)
{
    // Tall enough for a description that wraps onto a second line under the bold name.
    setFixedHeight(76);
    iconView = new platform::ui::ImageView(QImage(), this);
    iconView->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    iconView->setFixedSize(44, 44);
    iconView->layer().cornerRadius = 10;
    iconView->layer().masksToBounds = true;
    titleLabel = label(this, 15, true, kText, 1);
    subtitleLabel = label(this, 12, false, kSubtext, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    texts->addStretch();
    auto* layout = new QHBoxLayout(this);
    // The icon keeps its fixed 44 px, and the text column, with stretch factor 1, takes the rest
    // of the width.
    layout->setContentsMargins(24, 6, 16, 6);
    layout->setSpacing(12);
    layout->addWidget(iconView);
    layout->addLayout(texts, 1);
}

void OVAppMenuCell::setHighlighted(bool highlighted, bool /*animated*/)
{
    const double alpha = highlighted ? kHighlightedAlpha : 1.0;
    setAlpha(titleLabel, alpha);
    setAlpha(subtitleLabel, alpha);
}

OVSocialMenuCell::OVSocialMenuCell(QWidget* parent) : OVMenuCell(parent)
{
    setFixedHeight(64);
    // The row itself is no target for clicks or focus, only its buttons are.
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus); // its buttons take the focus, one by one
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 8);
    // The gaps between the buttons give way where the panel is narrow: the row never widens the panel.
    layout->setSpacing(0);
    // Each entry names the member to fill, the image resource, the accessible name and the slot to
    // connect.
    const struct
    {
        platform::ui::Button** button;
        const char* image;
        const char* name;
        void (OVSocialMenuCell::*clicked)();
    } buttons[] = {
        {&twitterButton, "menu.social.twitter", "Twitter", &OVSocialMenuCell::twitterClicked},
        {&facebookButton, "menu.social.facebook", "Facebook", &OVSocialMenuCell::facebookClicked},
        {&instagramButton, "menu.social.instagram", "Instagram", &OVSocialMenuCell::instagramClicked},
        {&tiktokButton, "menu.social.tiktok", "TikTok", &OVSocialMenuCell::tiktokClicked},
        {&youtubeButton, "menu.social.youtube", "YouTube", &OVSocialMenuCell::youtubeClicked},
    };
    for (const auto& b : buttons) {
        auto* button = new platform::ui::Button(QString(), this);
        button->setImage(packageResourceBundle().image(QString::fromLatin1(b.image), QSizeF(36, 36)));
        button->setAccessibleName(QString::fromLatin1(b.name));
        button->setFixedSize(40, 40);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, b.clicked);
        // A spacer goes only before every button after the first, since count() is still 0 for the
        // first one. With the Maximum policy each 10 px gap can shrink to nothing: at full size, 5
        // × 40 + 4 × 10 = 240 px, plus 48 px of margins.
        if (layout->count() > 0)
            layout->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
        layout->addWidget(button);
        *b.button = button;
    }
    // Keeps the buttons packed on the left when the panel is wider than they need.
    layout->addStretch();
}

OVMenuTable::OVMenuTable(QWidget* parent) : QWidget(parent)
{
    // Built-in identifiers match the class names; registerCell may replace them.
    prototypes_[QStringLiteral("OVActionMenuCell")] = [] { return new OVActionMenuCell; };
    prototypes_[QStringLiteral("OVAppMenuCell")] = [] { return new OVAppMenuCell; };
    prototypes_[QStringLiteral("OVSocialMenuCell")] = [] { return new OVSocialMenuCell; };

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus); // Tab goes to the rows themselves (the area scrolls to each)
    // The content follows the viewport's width, and no horizontal bar can appear, so a wider row
    // would be cut.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // The stretch stays last: reloadData inserts rows ahead of it, so they sit at the top.
    rows_->addStretch();
    scroll_->setWidget(content);
    // The panel's own colour shows through (setWidget() turns filling on).
    content->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
}

void OVMenuTable::registerCell(const QString& identifier, std::function<OVMenuCell*()> prototype)
{
    // The assignment replaces a prototype under the same identifier; cells already pooled under it
    // stay there.
    prototypes_[identifier] = std::move(prototype);
}

int OVMenuTable::contentHeight() const
{
    // A fixed-height row counts at that height, any other at the larger of its size hint and
    // minimum; null slots add nothing. An action, app and social row give 52 + 76 + 64 = 192.
    int height = 0;
    for (const auto& section : shown_)
        for (const OVMenuCell* cell : section)
            if (cell)
                height += cell->minimumHeight() == cell->maximumHeight()
                              ? cell->minimumHeight()
                              : std::max(cell->sizeHint().height(), cell->minimumHeight());
    return height;
}

void OVMenuTable::setScrollEnabled(bool enabled)
{
    scroll_->setVerticalScrollBarPolicy(enabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Disabling the bar as well keeps it from responding while its policy hides it.
    scroll_->verticalScrollBar()->setEnabled(enabled);
}

OVMenuCell* OVMenuTable::dequeueReusableCell(const QString& identifier)
{
    // find returns the first of any pooled cells under the identifier; a pooled cell is still
    // parented to the table and hidden.
    if (auto found = pool_.find(identifier); found != pool_.end()) {
        OVMenuCell* cell = found->second;
        pool_.erase(found);
        cell->prepareForReuse();
        return cell;
    }
    const auto prototype = prototypes_.find(identifier);
    if (prototype == prototypes_.end())
        return nullptr;
    // The result is used without a null check, so a prototype must return a cell.
    OVMenuCell* cell = prototype->second();
    // Sorts the cell into the right pool bucket when a later reload releases it.
    cell->reuseIdentifier = identifier;
    cell->setParent(this);
    // Kept hidden until reloadData places it in the layout and shows it.
    cell->hide();
    return cell;
}

void OVMenuTable::reloadData()
{
    // All shown cells return to the pool before the source is asked, so cellForRow during this
    // same reload can reuse them.
    for (auto& section : shown_) {
        for (OVMenuCell* cell : section) {
            if (!cell)
                continue;
            rows_->removeWidget(cell);
            // Drops the old tapped connection, which captured the old section and row, so a reused
            // cell selects only its new row.
            cell->disconnect(this);
            cell->hide();
            pool_.emplace(cell->reuseIdentifier, cell);
        }
    }
    shown_.clear();
    // Missing callbacks count as zero sections, zero rows or a null cell.
    const int sections = source_.numberOfSections ? source_.numberOfSections() : 0;
    int position = 0;
    QWidget* previous = nullptr; // Tab follows the rows as shown, whatever order the cells were made in
    for (int section = 0; section < sections; ++section) {
        shown_.emplace_back();
        const int rows = source_.numberOfRows ? source_.numberOfRows(section) : 0;
        for (int row = 0; row < rows; ++row) {
            OVMenuCell* cell = source_.cellForRow ? source_.cellForRow(section, row) : nullptr;
            // A null cell still takes its slot, so shown_ indices match the source's section and
            // row numbers, but it never enters the layout.
            shown_.back().push_back(cell);
            if (!cell)
                continue;
            // position counts only inserted cells, which keeps the trailing stretch after them.
            rows_->insertWidget(position++, cell);
            cell->show();
            if (previous)
                QWidget::setTabOrder(previous, cell);
            previous = cell;
            // section and row are captured by value: a tap reports where the cell stood at this
            // reload.
            connect(cell, &OVMenuCell::tapped, this, [this, section, row] { selectRow(section, row); });
        }
    }
}

OVMenuCell* OVMenuTable::cellAt(int section, int row) const
{
    // Out-of-range indices give null, as does a slot the source left empty.
    if (section < 0 || section >= static_cast<int>(shown_.size()))
        return nullptr;
    const auto& rows = shown_[static_cast<std::size_t>(section)];
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return nullptr;
    return rows[static_cast<std::size_t>(row)];
}

int OVMenuTable::numberOfSections() const
{
    return static_cast<int>(shown_.size());
}

int OVMenuTable::numberOfRows(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(shown_[static_cast<std::size_t>(section)].size());
}

void OVMenuTable::selectRow(int section, int row)
{
    // Checked against the rows shown at the last reload, not the source's current count.
    if (source_.didSelectRow && row >= 0 && row < numberOfRows(section))
        source_.didSelectRow(section, row);
}

} // namespace OVBasePackage
