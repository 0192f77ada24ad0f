/*
 * Finds out whether the user's input changed an editor's fields and turns the answer into save,
 * discard or stay. The event filter sits on the editor alone until takeValues() extends it to the
 * application, at the latest when the editor is shown. An input event then leads through fieldOf()
 * to its field, whose value is stored as text before the field handles the event. changed() reads
 * the text again and compares, and closeChoice() asks the user only if there is a change.
 */
#include "platform/ui/core/ChangeWatch.h"

#include "platform/ui/core/Message.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace ui {

namespace {

// a widget that belongs to another input (the edit of a choice or spin box, a grid's cell editor)
bool teilEinerEingabe(const QWidget& w, const QWidget& editor)
{
    for (const QWidget* p = w.parentWidget(); p && p != &editor; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)
            || qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}

} // namespace

bool fieldValue(const QWidget& w, QString& shown)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
        shown = e->text();
        return true;
    }
    if (const auto* e = qobject_cast<const QTextEdit*>(&w)) {
        shown = e->toPlainText();
        return true;
    }
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(&w)) {
        shown = e->toPlainText();
        return true;
    }
    if (const auto* c = qobject_cast<const QComboBox*>(&w)) {
        // Index and text together: another entry with the same text changes the index, typing into
        // an editable box changes the text. Entry 2 named "Rot" gives "2", a tab and "Rot".
        shown = QString::number(c->currentIndex()) + QLatin1Char('\t') + c->currentText();
        return true;
    }
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(&w)) {
        shown = s->text();
        return true;
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(&w); b && b->isCheckable()) {
        shown = b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    }
    return false;
}

ChangeWatch::ChangeWatch(QWidget& editor)
    : QObject(&editor)
    , editor_(editor)
{
    setObjectName(QStringLiteral("ChangeWatch"));
    editor.installEventFilter(this);
}

ChangeWatch& ChangeWatch::of(QWidget& editor)
{
    for (QObject* c : editor.children())
        if (c->objectName() == QLatin1String("ChangeWatch"))
            if (auto* w = dynamic_cast<ChangeWatch*>(c))
                return *w;
    // The editor owns the new watch as its QObject parent, so the reference holds as long as the
    // editor lives.
    return *new ChangeWatch(editor);
}

void ChangeWatch::takeValues()
{
    taken_ = true;
    // With the list empty, a field enters it again at its next input, with the value it shows
    // then.
    marked_ = false;
    values_.clear();
    // every input reaches a widget of the editor (also one built later): the field it belongs
    // to counts from the value it showed before the user's first key, click or wheel turn in it
    if (!beobachtet_) {
        beobachtet_ = true;
        qApp->installEventFilter(this);
    }
}

QWidget* ChangeWatch::fieldOf(QObject* o) const
{
    QWidget* feld = nullptr;
    QString shown;
    for (auto* w = qobject_cast<QWidget*>(o); w && w != &editor_; w = w->parentWidget())
        if (fieldValue(*w, shown))
            feld = w; // the outermost input: a choice box rather than its edit
    // The edit of a grid cell ends up here: the view above it is no field, so the climb stopped at
    // the edit itself. It is left out, as the grid reuses or deletes such editors.
    if (feld && teilEinerEingabe(*feld, editor_))
        return nullptr;
    return feld;
}

// Only looks on: the base method returns false, so the event still reaches its receiver. Filters
// run before the receiver, which is why the stored value is the one from before the input.
bool ChangeWatch::eventFilter(QObject* o, QEvent* e)
{
    if (o == &editor_) {
        // the editor has been shown and has filled itself
        if (e->type() == QEvent::ShowToParent && !taken_)
            takeValues();
        return QObject::eventFilter(o, e);
    }
    // Window objects that are not widgets are passed over. isAncestorOf() also stops at window
    // borders, so a dialog opened over the editor is not taken for a part of it.
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !editor_.isAncestorOf(w))
        return QObject::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        if (QWidget* feld = fieldOf(o)) {
            // Only the first input stores a value. If a field shows "12" and the user types 3,
            // "12" is kept; storing again at the next key would make "123" the starting point and
            // hide the change.
            bool bekannt = false;
            for (const Value& v : values_)
                bekannt = bekannt || v.field == feld;
            QString shown;
            if (!bekannt && fieldValue(*feld, shown))
                values_.push_back({ feld, shown });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(o, e);
}

bool ChangeWatch::changed() const
{
    if (marked_ || (alsoChanged_ && alsoChanged_()))
        return true;
    QString now;
    // A field deleted meanwhile is null in its QPointer and drops out. Only the present value
    // counts: "12" changed to "123" and back is no change.
    for (const Value& v : values_)
        if (v.field && fieldValue(*v.field, now) && now != v.shown)
            return true;
    return false;
}

Button askToSaveChanges()
{
    return showMessage({ Icon::Question, QStringLiteral("Daten wurden geändert..."),
        QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese Änderungen "
                       "speichern?"),
        buttons(Yes, No, Cancel) });
}

CloseChoice closeChoice(bool changed)
{
    if (!changed)
        return CloseChoice::Discard;
    switch (askToSaveChanges()) {
    case Yes:
        return CloseChoice::Save;
    case No:
        return CloseChoice::Discard;
    // Any answer but Yes and No keeps the editor open, also the Cancel that showMessage() gives
    // when there is nobody to ask.
    default:
        return CloseChoice::Stay;
    }
}

CloseChoice closeChoice(QWidget& editor)
{
    // An editor without a watch gets one here; it has stored nothing yet and so leads to Discard.
    return closeChoice(ChangeWatch::of(editor).changed());
}

} // namespace ui
