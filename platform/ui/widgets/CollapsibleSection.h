#pragma once
// A section with a header that opens and closes its content: the groups of the side bar
// and foldable areas of forms. The header runs from one colour to another; its text
// colour and font are the section's own.
#include <QColor>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace ui {

class CollapsibleSection : public QWidget
{
    Q_OBJECT
public:
    CollapsibleSection(const QString& caption, QWidget* parent = nullptr);

    QToolButton* header() const { return header_; }
    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return contentLayout_; }
    QString caption() const;
    void setCaption(const QString& caption);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool on);
    void toggle() { setExpanded(!expanded_); }

    void setHeaderGradient(const QColor& start, const QColor& end);
    void setHeaderFont(const QColor& color, bool bold);
    QColor headerStart() const { return start_; }
    QColor headerEnd() const { return end_; }
    QColor headerFontColor() const { return fontColor_; }

signals:
    // the user or code opened or closed the section
    void expandedChanged(bool expanded);

private:
    void applyHeaderLook();
    QToolButton* header_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    bool expanded_ = true;
    QColor start_;
    QColor end_;
    QColor fontColor_;
    bool bold_ = true;
};

} // namespace ui
