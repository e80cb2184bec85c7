#pragma once

#include "platform/ui/view.h"

#include <QList>

class QLabel;
class QVBoxLayout;

namespace Aurivander {

// The rounded white card the app's notice screens show: a bold title, a wrapped message and a column of
// full-width buttons, the first one filled (the suggested action), the others outlined.
class NoticeCard : public platform::ui::View
{
    Q_OBJECT
public:
    NoticeCard(const QString& title, const QString& message, QWidget* parent = nullptr);
    // A card in the middle of host, with margins of 24 around it.
    static NoticeCard* centeredIn(QWidget* host, const QString& title, const QString& message);
    // Adds a button below the message; its accessible name is its title.
    platform::ui::Button* addButton(const QString& title);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    const QList<platform::ui::Button*>& buttons() const { return buttons_; }

private:
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QList<platform::ui::Button*> buttons_;
};

} // namespace Aurivander
