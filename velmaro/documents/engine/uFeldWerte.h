#pragma once
// Reading a column of a data set's current row without caring whether the set is open,
// has a row or has that column: every accessor gives the empty value then. Works on
// queries and on cursors.
#include "platform/fb/Field.h"
#include "platform/fb/Statement.h"

#include <QString>
#include <QVariant>

namespace feldwerte {

// the value of a column of the data set's (or cursor's) current row; null without a row or
// column
template<class Datenmenge> QVariant wert(Datenmenge& q, const char* name)
{
    if (!q.active() || q.eof())
        return {};
    fb::Field f = q.findField(QString::fromLatin1(name));
    if (!f.isValid() || f.isNull())
        return {};
    return f.value();
}

template<class Datenmenge> QString text(Datenmenge& q, const char* name)
{
    return wert(q, name).toString();
}
template<class Datenmenge> double zahl(Datenmenge& q, const char* name)
{
    return wert(q, name).toDouble();
}
template<class Datenmenge> int ganz(Datenmenge& q, const char* name)
{
    return wert(q, name).toInt();
}

// the first row of a select with one parameter, read in a transaction; its columns read as
// above (empty without a row)
class Zeile
{
public:
    Zeile(fb::Connection& v, fb::Transaction& t, const QString& sql, const QString& parameter, const QVariant& wert)
        : c_(v, &t)
    {
        c_.setSql(sql);
        c_.paramByName(parameter).setValue(wert);
        c_.open();
    }
    QVariant operator[](const char* feld) { return wert(c_, feld); }
    bool leer() const { return c_.eof(); }

private:
    fb::Cursor c_;
};

} // namespace feldwerte
