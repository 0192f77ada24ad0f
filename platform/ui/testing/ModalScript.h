#pragma once
// Works modal dialogs in a test. While an instance lives, ui::execModal shows the
// dialog (without an event loop) and runs the function scripted for its object
// name in place of exec(). The function finds children, types, triggers actions
// and may open further dialogs, which nest the same way. When it returns the
// dialog must have ended, else the test fails ("dialog still open") and the
// dialog ends with 2. A dialog without a script fails the test and ends with 2;
// scripted dialogs that never opened fail the test when the script ends.
#include "platform/ui/core/Modal.h"

#include <QList>
#include <QString>
#include <functional>

class QDialog;

namespace ui::test {

class ModalScript
{
public:
    using Fn = std::function<void(QDialog&)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Answers the next dialog named `objectName` (one dialog per call, in order).
    ModalScript& on(const QString& objectName, Fn fn);
    // Answers every dialog named `objectName` that has no one-time script left.
    ModalScript& always(const QString& objectName, Fn fn);

    // Object names of the dialogs run, in the order they opened.
    const QStringList& opened() const { return opened_; }

private:
    int run(QDialog& dialog);

    struct Entry
    {
        QString name;
        Fn fn;
        bool repeat;
    };
    QList<Entry> entries_;
    QStringList opened_;
    ModalHandler previous_;
};

} // namespace ui::test
