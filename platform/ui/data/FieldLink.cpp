/*
 * Ties one widget, or one button group, to one field of a DataSource. Signals of the source lead
 * to show(), which fills the widget from the current row; user changes lead to userChanged(),
 * which puts the set into edit and marks the link dirty, and then to writeValue(), which reads the
 * widget and stores the result. Three flags keep the directions apart: showing_ while the link
 * fills the widget, writing_ while it changes the data set, and dirty_ while the widget holds
 * input not yet stored.
 */
#include "platform/ui/data/FieldLink.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/data/DbNumberEdit.h"

#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <stdexcept>

namespace ui {

namespace {

// Dynamic property through which FieldLink::of finds the link of a widget, so a widget has one
// link at a time.
const char* const kLinkProperty = "_ui_fieldLink";

// NULL equals only NULL, not an empty text. The comparison as text makes values of different types
// match, such as the number 1 and the string "1", which check box values and unchanged input rely
// on.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

} // namespace

// An integer without a format is printed from a 64-bit value, because a double would lose digits
// of large keys above 2^53. A Date field that delivers a date with time shows only the date.
QString fieldDisplayText(const RowField& f, const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (f.isNumber())
        return f.kind == FieldKind::Integer && f.displayFormat.isEmpty()
            ? QString::number(v.toLongLong())
            : rtl::FormatFloat(f.displayFormat, v.toDouble());
    if (f.kind == FieldKind::Date)
        return rtl::DateToStr(v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate());
    if (f.kind == FieldKind::DateTime)
        return rtl::DateTimeToStr(v.toDateTime());
    if (f.kind == FieldKind::Time)
        return rtl::TimeToStr(v.toTime());
    return v.toString();
}

// The link is a child of the widget and is deleted with it.
FieldLink::FieldLink(
    QWidget* widget, DataSource* source, const QString& field, BindOptions options, QButtonGroup* group)
    : QObject(widget)
    , widget_(widget)
    , group_(group)
    , source_(source)
    , field_(field)
    , opt_(std::move(options))
{
    widget->setProperty("dataField", field);
    widget->setProperty(kLinkProperty, QVariant::fromValue(static_cast<QObject*>(this)));

    auto refresh = [this] {
        show();
        updateReadOnly();
    };
    // After these signals another value, row or data set may be underneath, so the widget is
    // refilled and its read-only state worked out again. show() also drops the dirty mark.
    connect(source, &DataSource::opened, this, refresh);
    connect(source, &DataSource::closed, this, refresh);
    connect(source, &DataSource::scrolled, this, refresh);
    connect(source, &DataSource::refreshed, this, refresh);
    connect(source, &DataSource::dataSetChanged, this, refresh);
    connect(source, &DataSource::stateChanged, this, [this] {
        // back in browse without a post (cancel): what was typed goes
        if (source_ && source_->source() && source_->source()->state() == EditState::Browse)
            dirty_ = false;
        // Typed text not yet stored must survive the change into edit, so only an unchanged widget
        // is refilled.
        if (!dirty_)
            show();
        updateReadOnly();
    });
    // Storing a value reports the same field back; writing_ keeps that echo from refilling the
    // widget the value came from.
    connect(source, &DataSource::fieldChanged, this, [this](int f) {
        if (!writing_ && f == fieldIndex())
            show();
    });
    connect(source, &DataSource::flushRequested, this, [this] {
        // a value that cannot be stored stops the post: the row stays in edit with the typed text
        if (dirty_)
            writeValue(false);
    });

    // The group is tested first because the widget is then only its container. Clicks and list
    // choices are stored at once, typed text only when the input is finished or the focus leaves.
    if (group_) {
        connect(group_, &QButtonGroup::idClicked, this, [this](int) {
            userChanged();
            write();
        });
    } else if (auto* le = qobject_cast<QLineEdit*>(widget)) {
        connect(le, &QLineEdit::textEdited, this, [this](const QString&) { userChanged(); });
        le->installEventFilter(this); // a text longer than the column is cut with a word
        connect(le, &QLineEdit::editingFinished, this, [this] {
            if (dirty_)
                write();
        });
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(widget)) {
        // Unlike textEdited of a line edit, textChanged also fires when show() fills the widget;
        // without the test, showing a row would count as typing.
        connect(pe, &QPlainTextEdit::textChanged, this, [this] {
            if (!showing_)
                userChanged();
        });
        // A text edit has no editingFinished signal, so the event filter writes it when the focus
        // goes.
        pe->installEventFilter(this);
    } else if (auto* te = qobject_cast<QTextEdit*>(widget)) {
        connect(te, &QTextEdit::textChanged, this, [this] {
            if (!showing_)
                userChanged();
        });
        te->installEventFilter(this);
    } else if (auto* cb = qobject_cast<QCheckBox*>(widget)) {
        // clicked, like activated of a combo box below, comes only from the user and not from
        // setChecked, so filling the widget does not write back.
        connect(cb, &QCheckBox::clicked, this, [this](bool) {
            userChanged();
            write();
        });
    } else if (auto* co = qobject_cast<QComboBox*>(widget)) {
        connect(co, &QComboBox::activated, this, [this](int) {
            userChanged();
            write();
        });
        if (co->isEditable() && co->lineEdit()) {
            connect(co->lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) { userChanged(); });
            connect(co->lineEdit(), &QLineEdit::editingFinished, this, [this] {
                if (dirty_)
                    write();
            });
        }
    }
    // A number edit without a format of its own takes that of the field; one set by the form
    // before binding stays.
    if (auto* ne = qobject_cast<DbNumberEdit*>(widget); ne && source->source()) {
        const int f = fieldIndex();
        if (f >= 0 && ne->displayFormat().isEmpty())
            ne->setDisplayFormat(source->source()->field(f).displayFormat);
    }
    show();
    updateReadOnly();
}

FieldLink::~FieldLink() = default;

FieldLink* FieldLink::of(const QWidget* w)
{
    return w ? qobject_cast<FieldLink*>(w->property(kLinkProperty).value<QObject*>()) : nullptr;
}

// Looked up by name on every call, since the source can switch to a data set with other column
// positions. -1 means there is no field to read or write.
int FieldLink::fieldIndex() const
{
    return source_ && source_->source() ? source_->source()->fieldIndex(field_) : -1;
}

bool FieldLink::eventFilter(QObject* o, QEvent* e)
{
    auto* le = qobject_cast<QLineEdit*>(o);
    if (e->type() == QEvent::FocusOut && dirty_ && !le)
        write();
    // a line edit takes no more than its column holds; what a key or a paste would add beyond
    // that is cut, and the user is told so
    if (le && e->type() == QEvent::KeyPress && !le->isReadOnly()) {
        const auto* k = static_cast<QKeyEvent*>(e);
        qsizetype neu = 0;
        if (k->matches(QKeySequence::Paste))
            neu = QGuiApplication::clipboard()->text().size();
        else if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            neu = std::count_if(k->text().cbegin(), k->text().cend(), [](QChar c) { return c.isPrint(); });
        // Selected text is replaced, so it is taken off first: with a limit of 10, 8 characters of
        // which 2 are selected and a paste of 5 give 11, and the balloon appears. The event still
        // goes on to the line edit, which does the cutting.
        if (neu > 0 && le->text().size() - le->selectedText().size() + neu > le->maxLength()) {
            // The balloon is found again by its object name, so a line edit gets one and reuses
            // it.
            auto* hinweis = le->findChild<BalloonHint*>(QStringLiteral("BalloonHintZuLang"));
            if (!hinweis) {
                hinweis = new BalloonHint(le);
                hinweis->setObjectName(QStringLiteral("BalloonHintZuLang"));
            }
            hinweis->showFor(le, QStringLiteral("Eingabe zu lang"),
                QStringLiteral("In dieses Feld passen höchstens %1 Zeichen.").arg(le->maxLength()), Icon::Warning);
        }
    }
    return QObject::eventFilter(o, e);
}

// Puts the data set into edit before the change counts. If that is refused or throws, show()
// brings back the stored value and the link stays clean, so nothing is written later.
void FieldLink::userChanged()
{
    if (showing_ || !source_)
        return;
    writing_ = true; // entering edit must not refill the widget
    bool editing = false;
    try {
        editing = source_->ensureEditing();
    } catch (const std::exception& e) {
        writing_ = false;
        showMessage({ Icon::Error, QString(), QString::fromUtf8(e.what()) });
        show();
        return;
    }
    // Must be cleared before show(), which returns at once while writing_ is set.
    writing_ = false;
    if (!editing) {
        show(); // a set that cannot be edited keeps its value
        return;
    }
    dirty_ = true;
}

// Fills the widget from the current row, or empties it when there is no active set or the field is
// unknown. Afterwards widget and row agree, so dirty_ is cleared; input not yet stored is lost.
void FieldLink::show()
{
    if (!widget_ || writing_)
        return;
    RowSource* src = source_ ? source_->source() : nullptr;
    const int f = fieldIndex();
    const QVariant v = src && src->active() && f >= 0 ? src->currentValue(f) : QVariant();
    showing_ = true;
    setWidgetValue(v);
    showing_ = false;
    dirty_ = false;
}

void FieldLink::updateReadOnly()
{
    if (!widget_)
        return;
    RowSource* src = source_ ? source_->source() : nullptr;
    const int f = fieldIndex();
    const bool ro = !src || !src->active() || src->readOnly() || (f >= 0 && src->field(f).readOnly);
    // Text widgets become read-only, so their text can still be selected and copied; buttons and
    // boxes are disabled instead. The length limit only shrinks: for a column of 30 characters the
    // Qt default of 32767 becomes 30, while a form's limit of 20 stays 20.
    if (auto* le = qobject_cast<QLineEdit*>(widget_)) {
        le->setReadOnly(ro);
        // a text takes no more characters than its column holds (the database refused the row);
        // a form's own smaller limit stays
        if (src && src->active() && f >= 0 && src->field(f).kind == FieldKind::Text && src->field(f).size > 0)
            le->setMaxLength(std::min(le->maxLength(), src->field(f).size));
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(widget_))
        pe->setReadOnly(ro);
    else if (auto* te = qobject_cast<QTextEdit*>(widget_))
        te->setReadOnly(ro);
    else if (group_)
        for (QAbstractButton* b : group_->buttons())
            b->setEnabled(!ro);
    else
        widget_->setEnabled(!ro);
}

// Reads the widget as a field value; an invalid QVariant stands for NULL. Text that does not fit
// the field throws std::invalid_argument with the message for the user. The caller must have
// checked that source and field exist, as writeValue does.
QVariant FieldLink::widgetValue() const
{
    RowSource* src = source_->source();
    const RowField f = src->field(fieldIndex());
    auto invalid = [](const QString& msg) -> QVariant { throw std::invalid_argument(msg.toStdString()); };
    if (group_) {
        // The button ids are the stored values; -1 means that no button is checked.
        const int id = group_->checkedId();
        return id == -1 ? QVariant() : QVariant(id);
    }
    // DbNumberEdit and DbDateEdit are line edits too, so they must be tested before QLineEdit.
    if (auto* ne = qobject_cast<DbNumberEdit*>(widget_)) {
        bool ok = true;
        const QVariant v = ne->value(&ok);
        if (!ok)
            return invalid(QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(ne->text()));
        return v;
    }
    if (auto* de = qobject_cast<DbDateEdit*>(widget_)) {
        bool ok = true;
        const QVariant v = de->value(&ok);
        if (!ok)
            return invalid(QStringLiteral("'%1' ist kein gültiges Datum.").arg(de->text()));
        return v;
    }
    if (auto* le = qobject_cast<QLineEdit*>(widget_)) {
        const QString t = le->text();
        if (t.isEmpty())
            return {};
        if (f.isNumber()) {
            const auto v = rtl::StrToFloatGerman(t);
            if (!v)
                return invalid(f.kind == FieldKind::Integer
                        ? QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(t)
                        : QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(t));
            return *v;
        }
        if (f.isDate()) {
            const auto d = DbDateEdit::parse(t);
            if (!d)
                return invalid(QStringLiteral("'%1' ist kein gültiges Datum.").arg(t));
            return *d;
        }
        return t;
    }
    if (auto* pe = qobject_cast<QPlainTextEdit*>(widget_)) {
        const QString t = pe->toPlainText();
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    if (auto* te = qobject_cast<QTextEdit*>(widget_)) {
        const QString t = te->toPlainText();
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    if (auto* cb = qobject_cast<QCheckBox*>(widget_))
        return cb->isChecked() ? opt_.checkedValue : opt_.uncheckedValue;
    if (auto* co = qobject_cast<QComboBox*>(widget_)) {
        // typed into an editable box and left without Return, the current item is still the
        // old one: the typed text names the entry (its own case first, then any case)
        int i = co->currentIndex();
        if (co->isEditable() && !opt_.typedText) {
            const QString t = co->currentText();
            // If the text still matches the current item, that item is kept, which matters when
            // several entries have the same text.
            if (i < 0 || co->itemText(i) != t) {
                i = co->findText(t);
                if (i < 0)
                    i = co->findText(t, Qt::MatchFixedString);
            }
        }
        // Text that names no entry is returned as typed, so an editable box can hold values
        // outside its list.
        if (opt_.typedText || (co->isEditable() && i < 0)) {
            const QString t = co->currentText();
            return t.isEmpty() ? QVariant() : QVariant(t);
        }
        if (i < 0)
            return {};
        // Item data goes before the caption: an entry with data 49 stores 49, one without data
        // stores its text.
        const QVariant d = co->itemData(i);
        return d.isValid() ? d : QVariant(co->itemText(i));
    }
    return {};
}

void FieldLink::setWidgetValue(const QVariant& v)
{
    RowSource* src = source_ ? source_->source() : nullptr;
    const int fi = fieldIndex();
    const RowField f = src && fi >= 0 ? src->field(fi) : RowField {};
    if (group_) {
        if (QAbstractButton* b = v.isNull() ? nullptr : group_->button(v.toInt()))
            b->setChecked(true);
        else if (group_->checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for a moment to show NULL or an id without a button.
            const bool exclusive = group_->exclusive();
            group_->setExclusive(false);
            group_->checkedButton()->setChecked(false);
            group_->setExclusive(exclusive);
        }
    } else if (auto* ne = qobject_cast<DbNumberEdit*>(widget_)) {
        ne->setValue(v);
    } else if (auto* de = qobject_cast<DbDateEdit*>(widget_)) {
        de->setValue(v);
    } else if (auto* le = qobject_cast<QLineEdit*>(widget_)) {
        // a focused number shows its edit text
        if (f.isNumber() && le->hasFocus() && !v.isNull())
            le->setText(f.kind == FieldKind::Integer ? QString::number(v.toLongLong())
                                                     : rtl::FormatFloatForEdit(f.displayFormat, v.toDouble()));
        else
            le->setText(fieldDisplayText(f, v));
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(widget_)) {
        // Setting the same text again would reset the cursor and the undo history, so it is
        // skipped.
        if (pe->toPlainText() != v.toString())
            pe->setPlainText(v.toString());
    } else if (auto* te = qobject_cast<QTextEdit*>(widget_)) {
        if (te->toPlainText() != v.toString())
            te->setPlainText(v.toString());
    } else if (auto* cb = qobject_cast<QCheckBox*>(widget_)) {
        cb->setChecked(!v.isNull() && sameValue(v, opt_.checkedValue));
    } else if (auto* co = qobject_cast<QComboBox*>(widget_)) {
        // The value is sought in the item data first, then among the captions. If neither has it,
        // an editable box shows it as free text and any other box shows no selection.
        int i = v.isNull() ? -1 : co->findData(v);
        if (i < 0 && !v.isNull())
            i = co->findText(v.toString());
        if (i < 0 && co->isEditable()) {
            co->setCurrentIndex(-1);
            co->setEditText(v.toString());
        } else {
            co->setCurrentIndex(i);
        }
    }
}

// For changes made by the user: errors appear as a message instead of being thrown.
bool FieldLink::write()
{
    return writeValue(true);
}

// Returns true when the value is stored or was already the same, and false without an active set
// or field, when editing is refused, or after a reported error. With reportErrors off, the
// exception goes on to the caller.
bool FieldLink::writeValue(bool reportErrors)
{
    RowSource* src = source_ ? source_->source() : nullptr;
    const int f = fieldIndex();
    if (!widget_ || !src || !src->active() || f < 0)
        return false;
    try {
        const QVariant v = widgetValue();
        // An unchanged value is not stored again, so it causes no change in the data set.
        if (sameValue(v, src->currentValue(f))) {
            dirty_ = false;
            return true;
        }
        writing_ = true;
        if (!source_->ensureEditing()) {
            writing_ = false;
            show();
            return false;
        }
        src->setCurrentValue(f, v);
        writing_ = false;
        dirty_ = false;
        // the stored value may differ from the typed one (cut to the size, rounded); a box's
        // typed entry becomes its current item
        auto* co = qobject_cast<QComboBox*>(widget_);
        if (!sameValue(src->currentValue(f), v) || (co && co->isEditable() && !opt_.typedText))
            show();
        return true;
    } catch (const std::exception& e) {
        // Left set, writing_ would block every later show(). dirty_ stays true, so the next flush
        // or write tries the typed text again.
        writing_ = false;
        if (!reportErrors)
            throw;
        // the typed text stays for correction
        showMessage({ Icon::Error, QString(), QString::fromUtf8(e.what()) });
        return false;
    }
}

FieldLink* bind(QWidget* widget, DataSource* source, const QString& field, BindOptions options)
{
    // The old link goes first, otherwise two links would react to the same widget. The caller does
    // not own the returned link; the widget does.
    if (FieldLink* old = FieldLink::of(widget))
        delete old;
    return new FieldLink(widget, source, field, std::move(options));
}

// The link is kept on the container, so binding a second group with the same container replaces
// the first binding.
FieldLink* bind(QButtonGroup* group, QWidget* container, DataSource* source, const QString& field)
{
    if (FieldLink* old = FieldLink::of(container))
        delete old;
    return new FieldLink(container, source, field, {}, group);
}

} // namespace ui
