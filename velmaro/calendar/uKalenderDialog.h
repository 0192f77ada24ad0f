#pragma once
// What the calendar's dialogs share.
#include "platform/ui/core/DialogBase.h"

#include <QAction>

namespace calendar {

// the footer's "&OK" (F11) and "&Abbrechen" (F12), OK the default button
inline void okAbbrechenAnlegen(ui::DialogBase& d, QAction*& ok, QAction*& abbrechen)
{
    ok = d.actions().add(QStringLiteral("ActionOK"), QStringLiteral("&OK"), QKeySequence(Qt::Key_F11),
        [&d] { d.setModalResult(ui::DialogBase::mrOk); });
    abbrechen = d.actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"),
        QKeySequence(Qt::Key_F12), [&d] { d.setModalResult(ui::DialogBase::mrCancel); });
    d.addFooterButton(ok, QStringLiteral("ButtonOK"), true);
    d.addFooterButton(abbrechen, QStringLiteral("ButtonAbbrechen"));
}

} // namespace calendar
