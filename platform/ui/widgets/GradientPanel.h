#pragma once
// A panel with a colour gradient background and an optional picture.
#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace ui {

// In the order of the stored names (gdDiagonalUp = 0 ... gdBigSquareBox = 9).
enum class GradientDirection {
    DiagonalUp,
    DiagonalDown,
    HorizontalEnd,
    HorizontalCenter,
    HorizontalBox,
    VerticalEnd,
    VerticalCenter,
    VerticalBox,
    SquareBox,
    BigSquareBox
};

// "gdDiagonalUp" ... ; false when the name is unknown (exact, case-sensitive).
bool gradientDirectionFromName(const QString& name, GradientDirection& out);
QString gradientDirectionName(GradientDirection d);

class GradientPanel : public QWidget
{
    Q_OBJECT
public:
    enum class PictureStyle { Center, Stretch, Tile, TopLeft };

    explicit GradientPanel(QWidget* parent = nullptr);

    void setGradient(const QColor& start, const QColor& end, GradientDirection direction);
    void setStartColor(const QColor& c);
    void setEndColor(const QColor& c);
    void setDirection(GradientDirection d);
    QColor startColor() const { return start_; }
    QColor endColor() const { return end_; }
    GradientDirection direction() const { return direction_; }

    void setPicture(const QPixmap& picture, PictureStyle style = PictureStyle::Center);
    void setShowPicture(bool show);
    const QPixmap& picture() const { return picture_; }
    bool showPicture() const { return showPicture_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor start_;
    QColor end_;
    GradientDirection direction_ = GradientDirection::DiagonalUp;
    QPixmap picture_;
    PictureStyle pictureStyle_ = PictureStyle::Center;
    bool showPicture_ = true;
};

} // namespace ui
