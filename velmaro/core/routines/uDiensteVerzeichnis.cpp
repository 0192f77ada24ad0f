/*
 * Holds the one list of registered entries for the program and cuts member names out of printed
 * function signatures.
 */
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include <QString>

namespace dienste {

namespace {

std::vector<Eintrag>& eintraege()
{
    // Created on first use, so static initialisers in other source files can register before this
    // file's own have run.
    static std::vector<Eintrag> e;
    return e;
}

} // namespace

const std::vector<Eintrag>& Verzeichnis()
{
    return eintraege();
}

bool Eintragen(Eintrag eintrag)
{
    eintraege().push_back(std::move(eintrag));
    return true;
}

namespace detail {

QString FeldName(const char* signatur)
{
    const QString s = QString::fromLatin1(signatur);
    auto imNamen = [&s](qsizetype i) { return s[i].isLetterOrNumber() || s[i] == QLatin1Char('_'); };
    qsizetype ende = s.lastIndexOf(QLatin1Char('}'));
    while (ende > 0 && !imNamen(ende - 1))
        --ende;
    qsizetype anfang = ende;
    while (anfang > 0 && imNamen(anfang - 1))
        --anfang;
    return s.mid(anfang, ende - anfang);
}

} // namespace detail

} // namespace dienste
