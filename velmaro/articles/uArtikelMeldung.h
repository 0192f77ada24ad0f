#pragma once
// One message box of the article routines with an OK button.
#include "platform/ui/core/Message.h"

#include <QString>

inline void ArtikelMeldung(ui::Icon icon, const QString& caption, const QString& text)
{
    ui::MessageRequest m;
    m.icon = icon;
    m.caption = caption;
    m.text = text;
    ui::showMessage(m);
}
