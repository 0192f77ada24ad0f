#pragma once
// Statements written as the lines they are kept in, joined with line breaks.
#include <QString>
#include <QStringList>

#include <initializer_list>

inline QString SqlZeilen(std::initializer_list<const char*> zeilen)
{
    QStringList l;
    for (const char* z : zeilen)
        l << QString::fromUtf8(z);
    return l.join(QLatin1Char('\n'));
}
