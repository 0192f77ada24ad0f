/*
 * Turns a typed text or a clicked letter into a filter for a list. search() looks up the chosen
 * column in the view's row source, has filterFor() build the condition for its kind and passes
 * that to apply(), which hands it to applyFilter or, without one, to the row source. After a
 * successful search searchDone_ makes a change of column search again. A search with text needs
 * setView() first, as the columns come from there. LetterBar builds its own conditions and has no
 * default target, so its owner sets applyFilter.
 */
#include "platform/ui/lists/SearchBar.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/GridView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace ui {

namespace {

// "*" and "?" of the user become the grammar's "%" and "_"
QString wildcards(QString s)
{
    s.replace(u'*', u'%');
    s.replace(u'?', u'_');
    return s;
}

} // namespace

SearchBar::SearchBar(QWidget* parent)
    : QWidget(parent)
    , RzEditSucheingabe(new QLineEdit(this))
    , RzComboBoxSuchfeld(new QComboBox(this))
{
    setObjectName(QStringLiteral("SearchBar"));
    RzEditSucheingabe->setObjectName(QStringLiteral("RzEditSucheingabe"));
    RzComboBoxSuchfeld->setObjectName(QStringLiteral("RzComboBoxSuchfeld"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Suche:"), this));
    layout->addWidget(RzEditSucheingabe, 1);
    layout->addWidget(new QLabel(QStringLiteral("in"), this));
    layout->addWidget(RzComboBoxSuchfeld);
    RzEditSucheingabe->installEventFilter(this);
    connect(RzEditSucheingabe, &QLineEdit::returnPressed, this, [this] { search(); });
    // textEdited comes from the user's typing and not from setText(). A half-typed text is
    // therefore not searched when the column changes, until search() has run with it.
    connect(RzEditSucheingabe, &QLineEdit::textEdited, this, [this] { searchDone_ = false; });
    connect(RzComboBoxSuchfeld, &QComboBox::currentIndexChanged, this, [this] {
        if (searchDone_)
            search();
    });
}

void SearchBar::setView(GridView* view)
{
    view_ = view;
    // Read before clear(), which empties the box and with it the current field.
    const QString chosen = currentField(); // stays chosen when the new list has it
    // Clearing and refilling change the current index; without the blocker each such change could
    // start a search through the handler connected in the constructor.
    const QSignalBlocker block(RzComboBoxSuchfeld);
    RzComboBoxSuchfeld->clear();
    if (!view)
        return;
    RowSource* src = view->rowModel()->rowSource();
    for (int c : view->visualOrder()) {
        const GridColumn& col = view->columns()[size_t(c)];
        // Calculated columns and fields unknown to the row source are left out, since a filter on
        // the source could not name them.
        if (!col.visible() || col.calc || (src && src->fieldIndex(col.field) < 0))
            continue;
        if (view->previewShown() && col.field.compare(view->previewField(), Qt::CaseInsensitive) == 0)
            continue; // offered last, as the preview
        RzComboBoxSuchfeld->addItem(view->model()->headerData(c, Qt::Horizontal).toString(), col.field);
    }
    // the notes shown as previews can be searched too
    if (view->previewShown() && (!src || src->fieldIndex(view->previewField()) >= 0))
        RzComboBoxSuchfeld->addItem(view->previewCaption(), view->previewField());
    if (const int i = RzComboBoxSuchfeld->findData(chosen); i >= 0)
        RzComboBoxSuchfeld->setCurrentIndex(i);
}

QString SearchBar::currentField() const
{
    return RzComboBoxSuchfeld->currentData().toString();
}

void SearchBar::setCurrentField(const QString& field)
{
    const int i = RzComboBoxSuchfeld->findData(field);
    if (i >= 0)
        RzComboBoxSuchfeld->setCurrentIndex(i);
}

QString SearchBar::literal(const QString& text)
{
    QString s = text;
    // Doubling keeps a quote inside the literal from ending it: O'Brien becomes 'O''Brien'.
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

std::optional<QString> SearchBar::filterFor(const RowField& f, const QString& input, QString* error)
{
    const QString t = input.trimmed();
    auto fail = [&](const QString& msg) -> std::optional<QString> {
        if (error)
            *error = msg;
        return std::nullopt;
    };
    const QString name = u'"' + f.name + u'"';
    // Tested before isNumber(), so integer columns get the "contains" match: 12 gives like '%12%',
    // and 1*5 gives like '%1%5%'. A lone minus sign is refused, because the pattern wants at least
    // one digit or wildcard after it.
    if (f.kind == FieldKind::Integer) {
        static const QRegularExpression digits(QStringLiteral("^-?[0-9*?]+$"));
        if (!digits.match(t).hasMatch())
            return fail(QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(t));
        return name + QStringLiteral(" like ") + literal(u'%' + wildcards(t) + u'%');
    }
    if (f.isNumber()) {
        static const QRegularExpression number(QStringLiteral("^-?[0-9.]*,?[0-9]*[*?]*$"));
        if (!number.match(t).hasMatch() || t == u"-" || t == u",")
            return fail(QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(t));
        // the typed number as the column's text begins, then the wildcards it ends with
        qsizetype ende = t.size();
        // Splits off the wildcards at the end, which the number conversion is not given. For 12*
        // ende stops at 2: "12" is converted and "*" is appended again afterwards as "%".
        while (ende > 0 && (t[ende - 1] == u'*' || t[ende - 1] == u'?'))
            --ende;
        QString n = t.left(ende);
        // With only wildcards, or a minus sign before them, there is no number to convert: * gives
        // like '%%' and -* gives like '-%%'.
        if (!n.isEmpty() && n != u"-") {
            const auto plain = rtl::GermanNumberAsPlain(n);
            if (!plain)
                return fail(QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(t));
            n = *plain;
        }
        return name + QStringLiteral(" like ") + literal(wildcards(n + t.mid(ende)) + u'%');
    }
    if (f.isDate()) {
        const auto d = DbDateEdit::parse(t);
        if (!d)
            return fail(QStringLiteral("'%1' ist kein gültiges Datum.").arg(t));
        // Dates are compared as a whole, so the input has to parse as a full date and wildcards
        // have no meaning here.
        return name + QStringLiteral(" = ") + literal(rtl::DateToStr(*d));
    }
    if (f.kind == FieldKind::Blob)
        return fail(QStringLiteral("In diesem Feld kann nicht gesucht werden."));
    // text: contains it, without regard to case
    return QStringLiteral("upper(") + name + QStringLiteral(") like ") + literal(u'%' + wildcards(t).toUpper() + u'%');
}

bool SearchBar::search()
{
    const QString text = RzEditSucheingabe->text();
    RowSource* src = view_ ? view_->rowModel()->rowSource() : nullptr;
    if (text.trimmed().isEmpty()) {
        // An empty text counts as success: the filter goes, and searchDone_ is cleared so that a
        // change of column does not search for nothing.
        apply(QString());
        searchDone_ = false;
        return true;
    }
    const int f = src ? src->fieldIndex(currentField()) : -1;
    // Without a view, a row source or a known column the filter in force stays as it is, unlike
    // after invalid input below.
    if (f < 0)
        return false;
    QString error;
    const auto filter = filterFor(src->field(f), text, &error);
    if (!filter) {
        showMessage({ Icon::Warning, QString(), error });
        apply(QString()); // the list stays unfiltered
        searchDone_ = false;
        return false;
    }
    apply(*filter);
    searchDone_ = true;
    return true;
}

void SearchBar::clear()
{
    // QLineEdit::clear() does not emit textEdited, so searchDone_ has to be reset here by hand.
    RzEditSucheingabe->clear();
    apply(QString());
    searchDone_ = false;
}

void SearchBar::apply(const QString& filter)
{
    // A handler replaces the default completely; the view's row source is then not touched from
    // here.
    if (applyFilter) {
        applyFilter(filter);
        return;
    }
    if (RowSource* src = view_ ? view_->rowModel()->rowSource() : nullptr)
        src->setFilterText(filter);
}

bool SearchBar::eventFilter(QObject* o, QEvent* e)
{
    // Up and Down in the search text move the list's focus
    if (o == RzEditSucheingabe && e->type() == QEvent::KeyPress && view_) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int row = view_->focusedRow() + (key == Qt::Key_Down ? 1 : -1);
            // Keeps the target inside the list: with 10 rows, Down on row 9 asks for 10 and gets
            // 9. The inner max keeps the upper bound at 0 for an empty list, as std::clamp
            // requires a range that is not reversed.
            view_->focusRow(std::clamp(row, 0, std::max(0, view_->viewRowCount() - 1)));
            // The key is used up here and does not reach the line edit.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

LetterBar::LetterBar(const QString& field, QWidget* parent)
    : QWidget(parent)
    , field_(field)
{
    setObjectName(QStringLiteral("LetterBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(1);
    QStringList captions { QStringLiteral("Alle"), QStringLiteral("123") };
    for (char c = 'A'; c <= 'Z'; ++c)
        captions << QString(QChar(c));
    for (const QString& caption : captions) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("Letter") + (caption == u"123" ? QStringLiteral("Digits") : caption));
        b->setCheckable(true);
        // Qt unchecks the sibling buttons when one is checked, so choose() has to check just the
        // new one.
        b->setAutoExclusive(true);
        b->setFlat(true);
        b->setMinimumWidth(caption.size() > 1 ? 34 : 20);
        b->setMaximumWidth(caption.size() > 1 ? 40 : 24);
        b->setChecked(caption == current_);
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, caption] { choose(caption); });
    }
    layout->addStretch(1);
}

QString LetterBar::filterFor(const QString& caption) const
{
    const QString name = u'"' + field_ + u'"';
    if (caption == u"Alle")
        return {};
    if (caption == u"123") {
        QStringList parts;
        // Builds ten conditions joined by "or", from "NAME1" starting with '0' to '9' for the
        // default field. Digits have no case, so upper() is not needed as it is for letters.
        for (char d = '0'; d <= '9'; ++d)
            parts << name + QStringLiteral(" starting with '") + QChar(d) + u'\'';
        return parts.join(QStringLiteral(" or "));
    }
    return QStringLiteral("upper(") + name + QStringLiteral(") starting with ") + SearchBar::literal(caption.toUpper());
}

void LetterBar::choose(const QString& caption)
{
    current_ = caption;
    // setChecked() does not emit clicked, so this does not call choose() again. A caption without
    // a button, such as "Sch", checks nothing but still filters by names starting with SCH.
    for (auto* b : findChildren<QPushButton*>())
        if (b->text() == caption)
            b->setChecked(true);
    if (applyFilter)
        applyFilter(filterFor(caption));
}

} // namespace ui
