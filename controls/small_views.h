#pragma once

#include "platform/ui/view.h"

#include <QLineEdit>
#include <QMargins>
#include <QPainterPath>
#include <QPointer>

#include <functional>

class QLabel;

// Small views of the package for interface files and screens.
namespace OVBasePackage {

// The one-second blink cycle of BlinkImageView and CircleButton: the given image, then the view's own image
// again, until stopBlinking(). Steps run on the UI clock; a view that goes away ends the cycle.
class BlinkCycle
{
public:
    BlinkCycle(QObject* owner, std::function<QImage()> get, std::function<void(const QImage&)> set);
    bool isBlinking = false;
    bool shouldBlink = false;
    void startBlinking(const QImage& image);
    void stopBlinking() { shouldBlink = false; }

private:
    void showGiven(const QImage& image);
    void showRemembered(const QImage& image, const QImage& remembered);
    void endRound(const QImage& image);
    QObject* owner_;
    std::function<QImage()> get_;
    std::function<void(const QImage&)> set_;
};

// An image view that can alternate its image with another on a one-second rhythm.
class BlinkImageView : public platform::ui::ImageView
{
    Q_OBJECT
public:
    explicit BlinkImageView(const QImage& image = {}, QWidget* parent = nullptr);
    bool isBlinking() const { return cycle_.isBlinking; }
    bool shouldBlink() const { return cycle_.shouldBlink; }
    // Ignored while a cycle runs.
    void startBlinking(const QImage& image) { cycle_.startBlinking(image); }
    // The running cycle ends at its next step, leaving what it shows.
    void stopBlinking() { cycle_.stopBlinking(); }

private:
    BlinkCycle cycle_;
};

// The package's round button (OVBasePackage::CircleButton): a circle at every size, blinking its image on
// request. Not the app's CircleButton (Aurivander::CircleButton).
class CircleButton : public platform::ui::Button
{
    Q_OBJECT
public:
    explicit CircleButton(QWidget* parent = nullptr);
    bool isBlinking() const { return cycle_.isBlinking; }
    bool shouldBlink() const { return cycle_.shouldBlink; }
    void startBlinking(const QImage& image) { cycle_.startBlinking(image); }
    void stopBlinking() { cycle_.stopBlinking(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BlinkCycle cycle_;
};

// A circle with a black one-point border.
class CircleView : public platform::ui::View
{
    Q_OBJECT
public:
    explicit CircleView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A filled band along the bottom, 40 points high at the sides and 20 in the middle, its top edge a curve.
class CurveView : public platform::ui::View
{
    Q_OBJECT
public:
    explicit CurveView(QWidget* parent = nullptr);
    QColor fillColor() const { return fillColor_; }
    // Takes effect at the next layout pass.
    void setFillColor(const QColor& color) { fillColor_ = color; }
    // The band of the last layout pass (empty before the first).
    const QPainterPath& shapePath() const { return shape_; }
    QColor shapeColor() const { return shapeColor_; }
    static QPainterPath bandPath(double width, double height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fillColor_ = Qt::black;
    QColor shapeColor_;
    QPainterPath shape_;
};

// The edges UIImageViewAligned pins its image to; the empty set centres it.
struct UIImageViewAlignmentMask
{
    int rawValue = 0;
    static constexpr int center = 0;
    static constexpr int left = 1;
    static constexpr int right = 2;
    static constexpr int top = 4;
    static constexpr int bottom = 8;
    static constexpr int topLeft = 5;
    static constexpr int topRight = 6;
    static constexpr int bottomLeft = 9;
    static constexpr int bottomRight = 10;
    bool contains(int member) const { return (rawValue & member) == member && member != 0; }
    friend bool operator==(UIImageViewAlignmentMask a, UIImageViewAlignmentMask b)
    {
        return a.rawValue == b.rawValue;
    }
};

// An image view that places its image against chosen edges, through an inner image view that draws it.
class UIImageViewAligned : public platform::ui::ImageView
{
    Q_OBJECT
public:
    explicit UIImageViewAligned(const QImage& image = {}, QWidget* parent = nullptr);

    UIImageViewAlignmentMask alignment() const { return alignment_; }
    // A different value lays the image out at once; the same value does nothing.
    void setAlignment(UIImageViewAlignmentMask alignment);
    bool alignTop() const { return alignment_.contains(UIImageViewAlignmentMask::top); }
    bool alignLeft() const { return alignment_.contains(UIImageViewAlignmentMask::left); }
    bool alignRight() const { return alignment_.contains(UIImageViewAlignmentMask::right); }
    bool alignBottom() const { return alignment_.contains(UIImageViewAlignmentMask::bottom); }
    void setAlignTop(bool on) { setBit(UIImageViewAlignmentMask::top, on); }
    void setAlignLeft(bool on) { setBit(UIImageViewAlignmentMask::left, on); }
    void setAlignRight(bool on) { setBit(UIImageViewAlignmentMask::right, on); }
    void setAlignBottom(bool on) { setBit(UIImageViewAlignmentMask::bottom, on); }

    // The inner view's image; setting it lays the view out again.
    QImage image() const override;
    void setImage(const QImage& image) override;
    platform::ui::ImageView* realImageView() const { return realImageView_; }
    // The size the image takes for the current bounds and this view's content mode.
    QSizeF realContentSize() const;
    void updateLayout();

protected:
    void setupRealImageView(const QImage& image);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setBit(int member, bool on);
    UIImageViewAlignmentMask alignment_;
    QPointer<platform::ui::ImageView> realImageView_;
};

// Endless pulsing of a view's alpha: a label from 1 to 0.4 over 1.2 s at once, any other view from 0 to 1
// over 0.9 s on the next turn; both repeat and reverse until stopBlink().
void blink(QLabel* label);
void blink(QWidget* view);
void stopBlink(QWidget* view);

// A text field whose text stands 10 points in from the left and right edges.
class UIPaddedTextField : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr QMargins padding{10, 0, 10, 0};
    explicit UIPaddedTextField(QWidget* parent = nullptr);
    // The rectangle text, placeholder and editing use within bounds.
    static QRectF textRect(const QRectF& bounds);
};

// A one-line text drawn vertically centred, 10 % of the font size above the exact centre.
class LCTextLayer : public QWidget
{
    Q_OBJECT
public:
    explicit LCTextLayer(QWidget* parent = nullptr);
    void setString(const QString& text);
    QString string() const { return text_; }
    void setFontSize(double size);
    double fontSize() const { return fontSize_; }
    void setForegroundColor(const QColor& color);
    // How far the text is moved down from the top: (height − font size) / 2 − font size / 10.
    double textOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double fontSize_ = 36.0;
    QColor color_ = Qt::white;
};

} // namespace OVBasePackage
