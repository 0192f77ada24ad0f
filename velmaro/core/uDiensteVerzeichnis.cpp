/*
 * Keeps the program-wide list of service entries and finds the member names of a struct from its
 * printed form. Eintragen appends to the list that Verzeichnis shows read-only. FeldNamen hands a
 * printf-like collector to the caller's print function, gathers the output in a buffer of the
 * current thread and then picks the names out by indentation.
 */
#include "velmaro/core/uDiensteVerzeichnis.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace dienste {

namespace {

// A static inside the function is created on first use, so entries can be added even while other
// source files initialise their globals.
std::vector<Eintrag>& eintraege()
{
    static std::vector<Eintrag> e;
    return e;
}

// the text of the struct print, gathered line by line
thread_local std::string gedruckt;

int sammeln(const char* format, ...)
{
    va_list argumente;
    va_start(argumente, format);
    va_list kopie;
    va_copy(kopie, argumente);
    // The first pass only measures. It works on a copy because vsnprintf uses up the argument
    // list, which the second pass needs again.
    const int laenge = std::vsnprintf(nullptr, 0, format, kopie);
    va_end(kopie);
    if (laenge > 0) {
        // One extra character takes the terminating null, which the resize cuts off again.
        std::string teil(std::size_t(laenge) + 1, '\0');
        std::vsnprintf(teil.data(), teil.size(), format, argumente);
        teil.resize(std::size_t(laenge));
        gedruckt += teil;
    }
    va_end(argumente);
    return laenge;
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

QStringList FeldNamen(const std::function<void(int (*)(const char*, ...))>& drucken)
{
    gedruckt.clear();
    drucken(&sammeln);
    // the members are the lines of the least indentation between the struct's first line
    // and its closing brace: "Typ Name : Wert" or "Typ Name = Wert"
    const QStringList zeilen = QString::fromStdString(gedruckt).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    gedruckt.clear();
    // Without a line between the first and the closing one there is no member to name.
    if (zeilen.size() < 3)
        return {};
    auto einzug = [](const QString& z) {
        int i = 0;
        while (i < z.size() && z[i] == QLatin1Char(' '))
            ++i;
        return i;
    };
    // Members of nested structs are printed deeper, so the least indentation marks the struct's
    // own members.
    int kleinster = -1;
    for (int i = 1; i < zeilen.size() - 1; ++i)
        if (kleinster < 0 || einzug(zeilen[i]) < kleinster)
            kleinster = einzug(zeilen[i]);
    QStringList namen;
    for (int i = 1; i < zeilen.size() - 1; ++i) {
        const QString& z = zeilen[i];
        if (einzug(z) != kleinster || z.trimmed() == QLatin1String("}"))
            continue;
        int ende = z.indexOf(QLatin1String(" : "));
        const int gleich = z.indexOf(QLatin1String(" = "));
        // The earlier separator ends the name, as the value may contain the other one: "int x = a
        // : b" is cut at " = ", and the last word before it is "x".
        if (ende < 0 || (gleich >= 0 && gleich < ende))
            ende = gleich;
        // A member line without a separator voids the whole result, so the caller never gets a
        // partial list.
        if (ende < 0)
            return {};
        const QString vorne = z.left(ende).trimmed();
        namen << vorne.mid(vorne.lastIndexOf(QLatin1Char(' ')) + 1);
    }
    return namen;
}

} // namespace detail

} // namespace dienste
