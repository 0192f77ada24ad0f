#pragma once
// The column headers of a grid view: a header dragged off upwards goes to the group-by box,
// a group button dropped on the headers ungroups its column, and with column filtering on
// each header has a filter button that opens the column's value-list popup.
#include <QHeaderView>

class QMimeData;

namespace ui {

class GridView;

// the MIME type of a column dragged between the headers and the group-by box
inline constexpr char kColumnMimeType[] = "application/x-velmaro-grid-column";
QMimeData* columnMimeData(const QString& field);
QString columnOfMimeData(const QMimeData* data); // empty when it carries no column

class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeader(GridView* view);
    void setFilterButtonsShown(bool on);
    bool filterButtonsShown() const { return filterButtons_; }
    // where the filter button of a section is (viewport coordinates of the header)
    QRect filterButtonRect(int logicalIndex) const;
    // the width that shows the section's caption whole, beside its filter button
    int captionWidth(int logicalIndex) const { return sectionSizeFromContents(logicalIndex).width(); }
    // the room the section's caption has as the header paints it at its width (its sort mark
    // and filter button take theirs), and the width its text takes
    int captionRoom(int logicalIndex) const;
    int captionTextWidth(int logicalIndex) const;

    static constexpr int kDragOffDistance = 8; // pixels above the headers that start a group drag

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    GridView* view_;
    bool filterButtons_ = false;
    int pressed_ = -1; // section pressed for a possible drag
    QPoint pressPos_;
};

} // namespace ui
