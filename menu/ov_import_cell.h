#pragma once

#include "menu/ov_menu_cells.h"

class QLabel;

namespace OVBasePackage {

// A row of the import screen: an icon and a title. Reached with Tab; Return or Space selects it.
class OVImportCell : public OVMenuCell
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    explicit OVImportCell(QWidget* parent = nullptr);
    void setHighlighted(bool highlighted, bool animated) override;
    // Title and icon; the title is also the row's accessible name.
    void setOption(const QString& title, const QImage& icon);

    QLabel* titleLabel = nullptr;
    platform::ui::ImageView* iconView = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace OVBasePackage
