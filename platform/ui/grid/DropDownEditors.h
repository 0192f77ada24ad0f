#pragma once
// Cell editors that open below their cell like a drop-down, for the columns' createEditor:
// a panel of several bound fields (a quantity and the input values it is computed from) and
// a memo whose width follows the column. And the completion of a typed cell text.
#include <QFrame>
#include <QPlainTextEdit>
#include <QString>

#include <vector>

class QLineEdit;

namespace ui {

class DataSource;
class DbNumberEdit;

// A panel of labelled number edits, each bound to a field of the grid's data source. It
// binds its edits itself (the grid does not bind the panel), writes each line on Enter and
// goes on to the next, gives the first edit the focus when it opens; Enter on the last line
// ends it like any cell editor.
class DropDownPanel : public QFrame
{
    Q_OBJECT
public:
    struct Line
    {
        QString label; // "Anzahl:"
        QString field;
    };
    static constexpr int kWidth = 209; // pixels, whatever the column's width
    static constexpr int kMargin = 10; // pixels below the lines

    DropDownPanel(DataSource* source, const std::vector<Line>& lines, QWidget* parent = nullptr);
    // the edit of a line (in the order given)
    DbNumberEdit* edit(int line) const { return edits_.at(size_t(line)); }
    int lineCount() const { return int(edits_.size()); }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::vector<DbNumberEdit*> edits_;
    int lineHeight_ = 0;
};

// A memo cell editor that drops down below its cell with the column's width.
class MemoDropDown : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kLines = 5; // lines of text shown below the cell
    explicit MemoDropDown(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// Completes the text of a cell editor: typed stays, completed is shown and its added part
// selected, so that typing on replaces it. Nothing when completed does not extend typed.
void completeTyped(QLineEdit* edit, const QString& typed, const QString& completed);

// true for an editor that drops down (the grid gives it its own height below the cell)
bool isDropDown(const QWidget* editor);
// true for an editor that binds its fields itself
bool bindsItself(const QWidget* editor);

} // namespace ui
