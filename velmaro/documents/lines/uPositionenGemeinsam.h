#pragma once
// Small helpers the units of the line-item editor and the article picker share: texts, field
// access by name and a guard flag.
#include "platform/fb/Query.h"

#include <QString>
#include <QVariant>

namespace positionen {

inline QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// a field of the data set's current row
inline fb::Field feld(fb::Query& q, const char* name)
{
    return q.fieldByName(S(name));
}
inline double zahl(fb::Query& q, const char* name)
{
    const fb::Field f = feld(q, name);
    return f.isNull() ? 0.0 : f.asDouble();
}
inline int ganzzahl(fb::Query& q, const char* name)
{
    const fb::Field f = feld(q, name);
    return f.isNull() ? 0 : f.asInteger();
}
inline QString text(fb::Query& q, const char* name)
{
    const fb::Field f = feld(q, name);
    return f.isNull() ? QString() : f.asString();
}
inline void setzen(fb::Query& q, const char* name, const QVariant& wert)
{
    feld(q, name).setValue(wert);
}
// puts a browsing data set into edit
inline void bearbeiten(fb::Query& q)
{
    if (q.active() && q.state() == fb::DataSetState::Browse && !q.isEmpty())
        q.edit();
}
inline void buchen(fb::Query& q)
{
    if (q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert)
        q.post();
}

// sets a flag for its lifetime and restores the previous value
class Schalter
{
public:
    explicit Schalter(bool& flag, bool wert = true)
        : flag_(flag)
        , vorher_(flag)
    {
        flag_ = wert;
    }
    ~Schalter() { flag_ = vorher_; }
    Schalter(const Schalter&) = delete;
    Schalter& operator=(const Schalter&) = delete;

private:
    bool& flag_;
    bool vorher_;
};

} // namespace positionen
