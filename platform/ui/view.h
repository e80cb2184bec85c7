#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QWidget>

class QPainter;

namespace platform::ui {

// A view's alpha (0..1), kept in a QGraphicsOpacityEffect that is added on first use.
double alpha(const QWidget* view);
void setAlpha(QWidget* view, double value);

// What a platform view's layer drew: a filled, rounded, bordered rectangle.
struct LayerStyle
{
    QColor background = Qt::transparent;
    double cornerRadius = 0.0;
    double borderWidth = 0.0;
    QColor borderColor = Qt::black;
    bool masksToBounds = false; // what the view draws itself is clipped to the rounded shape
};

// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black on white), by their relative
// luminance. Text needs 4.5 to be read with ease, large text (24 px, or 19 px bold) 3.
double contrastRatio(const QColor& a, const QColor& b);
// White when white text reads with ease on background, else black (whichever reads better there).
QColor readableTitleColor(const QColor& background);

// Paints style over bounds (the border inside the bounds, as a layer's border is).
void paintLayer(QPainter& painter, const QRectF& bounds, const LayerStyle& style);
// The ring every focusable control of the kit draws while it has the keyboard focus: blue at the edge, and
// inside it white, or black on a fill (when given) that white does not stand out from.
void paintFocusRing(QPainter& painter, const QRectF& bounds, double cornerRadius,
                    const QColor& fill = Qt::transparent);

// A plain view with a layer style. Subclasses adjust the style in their constructor or resizeEvent.
class View : public QWidget
{
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    LayerStyle& layer() { return layer_; }
    const LayerStyle& layer() const { return layer_; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return layer_.background; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LayerStyle layer_;
};

// A push button drawn with a layer style: background, rounded border, a centred image and/or title.
// Its accessible name is its title unless the owner sets one (glyph buttons name their action).
class Button : public QPushButton
{
    Q_OBJECT
public:
    explicit Button(const QString& title = {}, QWidget* parent = nullptr);
    LayerStyle& layer() { return layer_; }
    const LayerStyle& layer() const { return layer_; }
    // The image for the normal state (the platform button's image); a null image shows none.
    void setImage(const QImage& image);
    QImage image() const { return image_; }
    void setTitleColor(const QColor& color);
    QColor titleColor() const { return titleColor_; }
    void setWordWrap(bool wrap);
    bool wordWrap() const { return wordWrap_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LayerStyle layer_;
    QImage image_;
    QColor titleColor_ = Qt::white;
    bool wordWrap_ = false;
};

// How an image view fits its image into its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Center,
};

// Shows an image (the platform image view). The image's logical size is its size over its device pixel ratio.
class ImageView : public View
{
    Q_OBJECT
public:
    explicit ImageView(const QImage& image = {}, QWidget* parent = nullptr);
    virtual void setImage(const QImage& image);
    virtual QImage image() const { return image_; }
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }
    // The rectangle the image is drawn in, for the current bounds and mode.
    QRectF imageRect() const;
    // A rotation about a point of the view given as fractions of its size (the layer's anchor point).
    void setRotation(double radians, QPointF anchor = {0.5, 0.5});
    double rotation() const { return rotation_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
    double rotation_ = 0.0;
    QPointF anchor_{0.5, 0.5};
};

// Logical size of an image in points.
QSizeF logicalSize(const QImage& image);

} // namespace platform::ui
