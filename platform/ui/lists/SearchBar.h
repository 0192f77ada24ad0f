#pragma once
// The search strip of every list: a search text and the column to search in. By the
// column's kind the text becomes a data-set filter (never SQL): text and integers
// contain it, amounts start with it, dates equal it; "*" and "?" are wildcards, quotes
// are doubled. Input that does not fit the column shows the standard message and leaves
// the list unfiltered.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

namespace ui {

class GridView;
struct RowField;

class SearchBar : public QWidget
{
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    QLineEdit* RzEditSucheingabe;
    QComboBox* RzComboBoxSuchfeld;

    // lists the view's visible stored columns; the first one is chosen
    void setView(GridView* view);
    GridView* view() const { return view_; }
    QString currentField() const;
    void setCurrentField(const QString& field);

    // filters the list by the text (an empty text removes the filter); false on invalid input
    bool search();
    void clear();
    // a search was run with the current text: changing the column runs it again
    bool searchDone() const { return searchDone_; }

    // the filter text for a search in field, nullopt (with the message text) when invalid
    static std::optional<QString> filterFor(const RowField& field, const QString& input, QString* error = nullptr);
    // a text literal of the filter grammar ('O''Brien')
    static QString literal(const QString& text);

    // where the filter goes; default: the view's data set
    std::function<void(const QString& filter)> applyFilter;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void apply(const QString& filter);
    GridView* view_ = nullptr;
    bool searchDone_ = false;
};

// the letter strip "Alle", "123", "A" to "Z": a letter filters the names starting with it
class LetterBar : public QWidget
{
    Q_OBJECT
public:
    explicit LetterBar(const QString& field = QStringLiteral("NAME1"), QWidget* parent = nullptr);
    // the filter of a letter button's caption ("" for "Alle")
    QString filterFor(const QString& caption) const;
    // presses the button with this caption (as a click does)
    void choose(const QString& caption);
    const QString& current() const { return current_; }
    std::function<void(const QString& filter)> applyFilter;

private:
    QString field_;
    QString current_ = QStringLiteral("Alle");
};

} // namespace ui
