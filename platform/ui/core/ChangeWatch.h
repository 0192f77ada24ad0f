#pragma once
// Whether the user changed anything in an editor window, and the one question an editor asks
// when it is closed other than by OK: only when something was changed.
#include "platform/ui/core/Message.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace ui {

// Watches the input fields of an editor window (line and text edits, choice boxes, check and
// option buttons, spin and date boxes; not the cell editors of a grid). A field counts from the
// value it showed before the user's first key, click or wheel turn in it, so what the program
// fills in (on opening, on another page) never counts as a change. changed() tells whether a
// field the user worked in shows another value now, or whether a change outside the fields
// was reported.
class ChangeWatch : public QObject
{
public:
    // The watch of `editor` (a child of it), made on first use; made before the editor is
    // shown, it takes the values as the editor is shown.
    static ChangeWatch& of(QWidget& editor);

    // From now on: the fields' values count as unchanged; a reported change is forgotten.
    void takeValues();
    // A change the fields do not show (a line typed into a grid, a record changed in code).
    void markChanged() { marked_ = true; }
    // Changed also while `f` says so (the editor's own record or lines).
    void alsoChangedWhen(std::function<bool()> f) { alsoChanged_ = std::move(f); }
    // Whether the user changed something since the values were taken.
    bool changed() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    explicit ChangeWatch(QWidget& editor);
    // the input field an event's receiver belongs to, or nullptr
    QWidget* fieldOf(QObject* o) const;

    struct Value
    {
        QPointer<QWidget> field;
        QString shown; // before the user's first input in it
    };
    QWidget& editor_;
    std::vector<Value> values_;
    bool taken_ = false;
    bool beobachtet_ = false; // the application's events are watched
    bool marked_ = false;
    std::function<bool()> alsoChanged_;
};

// The value a field of an editor shows, as text; false for a widget that takes no input.
bool fieldValue(const QWidget& w, QString& shown);

// The question whether to save the changes: "Sie haben Änderungen an den aktuellen Daten
// vorgenommen." / "Möchten Sie diese Änderungen speichern?" (caption "Daten wurden geändert...",
// Yes, No, Cancel); the answer.
Button askToSaveChanges();

// What an editor closed other than by OK does.
enum class CloseChoice { Save, Discard, Stay };

// The one rule of every editor closed without OK ("Abbrechen", Escape, the close button):
// nothing changed: discard without a question; changed: askToSaveChanges() (Yes: save, No:
// discard, Cancel: stay open).
CloseChoice closeChoice(bool changed);
// The same with the changes the watch of `editor` knows.
CloseChoice closeChoice(QWidget& editor);

} // namespace ui
