#pragma once

#include "platform/ui/view.h"

// Small bordered and rounded views and buttons that the app's screens use for their look.
namespace Aurivander {

// A one-point light grey border.
class BorderedView : public platform::ui::View
{
    Q_OBJECT
public:
    explicit BorderedView(QWidget* parent = nullptr);
};

// Corners rounded to half the height at every layout pass; children clipped.
class RoundedView : public platform::ui::View
{
    Q_OBJECT
public:
    explicit RoundedView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A button rounded to half its height at every layout pass (a capsule, or a circle when square).
class RoundedButton : public platform::ui::Button
{
    Q_OBJECT
public:
    explicit RoundedButton(const QString& title = {}, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A white one-point border with corners of radius 4 whatever the size.
class BorderedButton : public platform::ui::Button
{
    Q_OBJECT
public:
    explicit BorderedButton(const QString& title = {}, QWidget* parent = nullptr);
};

// The app's round button (Aurivander::CircleButton, not the package's): rounded to half its height, its
// title wrapped by words and centred.
class CircleButton : public platform::ui::Button
{
    Q_OBJECT
public:
    explicit CircleButton(const QString& title = {}, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace Aurivander
