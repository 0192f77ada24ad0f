#include "velmaro/documents/engine/uKopfFelder.h"

#include "platform/fb/Statement.h"

namespace kopffelder {

namespace {

// the first row of a module statement with its one parameter bound
Textbaustein lesen(fb::Connection& verbindung, const QString& sql, const QString& parameter, int wert)
{
    fb::Cursor c(verbindung);
    c.setSql(sql);
    c.paramByName(parameter).setInteger(wert);
    c.open();
    Textbaustein t;
    t.gefunden = !c.eof();
    t.id = feldwerte::wert(c, "ID");
    t.bezeichnung = feldwerte::wert(c, "LABEL");
    t.anfang = feldwerte::text(c, "TEXTMODULE_INTRO");
    t.ende = feldwerte::text(c, "TEXTMODULE_END");
    c.close();
    return t;
}

} // namespace

Textbaustein TextbausteinLesen(fb::Connection& verbindung, int id)
{
    return lesen(verbindung,
        QStringLiteral("select ID, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where (ID=:ID)"),
        QStringLiteral("ID"), id);
}

Textbaustein StandardTextbausteinLesen(fb::Connection& verbindung, int art)
{
    return lesen(verbindung,
        QStringLiteral("select ID, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where (KIND = :KIND) "
                       "and (DEFAULTTXT = 1)"),
        QStringLiteral("KIND"), art);
}

} // namespace kopffelder
