#pragma once
// Helpers for working forms offscreen in tests.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

class QAction;

namespace ui::test {

// Object names of every named descendant (for failure messages).
QStringList childNames(const QObject& root);

// The descendant named `name` of type T; fails the test (listing the names
// present) and returns nullptr when there is none.
template<class T> T* find(const QObject& root, const QString& name)
{
    if (root.objectName() == name)
        if (auto* self = qobject_cast<T*>(const_cast<QObject*>(&root)))
            return self;
    T* found = root.findChild<T*>(name);
    if (!found)
        ADD_FAILURE() << "no child \"" << name.toStdString() << "\" of the wanted type in \""
                      << root.objectName().toStdString()
                      << "\"; present: " << childNames(root).join(QStringLiteral(", ")).toStdString();
    return found;
}

void click(QWidget* w); // buttons and check boxes: click() when enabled; others: a left click in the middle
void typeInto(QWidget* w, const QString& text); // focuses and types the text
void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
bool trigger(const QObject& root, const QString& actionName); // false when missing or disabled
void activate(QWidget* w, bool active = true); // the activation events without a window manager
void closeWindow(QWidget* w); // as the title bar's close button
void processEvents(int ms = 0); // runs pending events (and timers due within ms)
// Grabs a widget (painted offscreen) into a PNG file; returns false on failure.
bool grabTo(QWidget* w, const QString& path);

} // namespace ui::test
