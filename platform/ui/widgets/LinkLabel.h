#pragma once
// A caption that looks and acts as a link: drawn in the link colour and underlined while
// enabled, grey like any caption while disabled. A left click anywhere on it, or Space while
// it has the focus (Tab reaches it), emits QLabel::linkActivated with its target.
#include <QColor>
#include <QLabel>

namespace ui {

class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text = {}, QWidget* parent = nullptr);

    // the text shown as it is (no markup); a line break ("\n" or "\r\n") breaks the link
    QString linkText() const { return text(); }
    void setLinkText(const QString& text);
    // what linkActivated reports: "#" (an action of the screen) unless set to an address
    const QString& target() const { return target_; }
    void setTarget(const QString& target) { target_ = target; }
    // the colour of the link while enabled; an invalid colour: the palette's link colour
    void setLinkColor(const QColor& color);
    // emits linkActivated(target()) when enabled
    void activate();

protected:
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void updateLook();

    QString target_ = QStringLiteral("#");
    QColor color_;
    bool pressed_ = false;
};

} // namespace ui
