/*
 * Runs a scripted function where a modal dialog would otherwise wait for the user. The constructor
 * installs run() as the modal handler, on() and always() queue entries by object name, and run()
 * picks one, shows the dialog and returns its result. The destructor reports unused one-time
 * entries and puts the previous handler back.
 */
#include "platform/ui/testing/ModalScript.h"

#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>

namespace ui::test {

ModalScript::ModalScript()
{
    previous_ = setModalHandler([this](QDialog& d) { return run(d); });
}

ModalScript::~ModalScript()
{
    for (const Entry& e : entries_)
        if (!e.repeat)
            ADD_FAILURE() << "dialog expected but not opened: " << e.name.toStdString();
    setModalHandler(std::move(previous_));
}

ModalScript& ModalScript::on(const QString& objectName, Fn fn)
{
    entries_.append({ objectName, std::move(fn), false });
    return *this;
}

ModalScript& ModalScript::always(const QString& objectName, Fn fn)
{
    entries_.append({ objectName, std::move(fn), true });
    return *this;
}

int ModalScript::run(QDialog& dialog)
{
    const QString name = dialog.objectName();
    opened_.append(name);
    Fn fn;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name && !entries_[i].repeat) {
            // The entry leaves the list before its function runs, so a nested dialog of the same
            // name gets the next entry.
            fn = std::move(entries_[i].fn);
            entries_.removeAt(i);
            break;
        }
    }
    if (!fn) {
        // There is no break here, so of several repeating entries for one name the last added
        // wins. The function is copied because the entry stays for later dialogs.
        for (const Entry& e : entries_)
            if (e.name == name && e.repeat)
                fn = e.fn;
    }
    // Clears the result of an earlier run, in case the same dialog object is shown again.
    dialog.setResult(0);
    centreOnMainWindow(dialog);
    dialog.show();
    if (!fn) {
        ADD_FAILURE() << "unscripted dialog opened: \"" << name.toStdString() << "\" ("
                      << dialog.windowTitle().toStdString() << ")";
        dialog.done(2);
        dialog.hide();
        return 2;
    }
    // The scripted function may delete the dialog; the guard then turns null and the dialog is not
    // touched again.
    QPointer<QDialog> guard(&dialog);
    fn(dialog);
    if (!guard)
        return 2;
    if (dialog.isVisible()) {
        ADD_FAILURE() << "dialog still open: \"" << name.toStdString() << "\"";
        dialog.done(2);
        dialog.hide();
        return 2;
    }
    return dialog.result();
}

} // namespace ui::test
