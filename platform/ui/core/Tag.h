#pragma once
// The integer tag of widgets, actions and menu items, and named child creation.
#include <QObject>
#include <QString>
#include <QVariant>
#include <utility>

namespace ui {

inline int tag(const QObject* o)
{
    return o ? o->property("tag").toInt() : 0;
}
inline void setTag(QObject* o, int value)
{
    o->setProperty("tag", value);
}

// Creates a child and gives it its component name.
template<class T, class Parent, class... Args> T* make(Parent* parent, const QString& name, Args&&... args)
{
    T* o = new T(std::forward<Args>(args)..., parent);
    o->setObjectName(name);
    return o;
}

} // namespace ui
