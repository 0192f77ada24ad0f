#pragma once
// Saves declared (object name, property) pairs of a form or frame in its INI file,
// one key "Name.Property" per pair in the section of the form's name.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ui {

class PropertyStore
{
public:
    // section: empty means the root's object name.
    PropertyStore(QObject* root, const QString& iniFile, const QString& section = {});

    // The root itself is named by its own object name or by an empty name.
    PropertyStore& add(const QString& objectName, const char* property);

    // Writes every pair; false when the file cannot be written.
    bool store() const;
    // Reads every pair present in the file; missing keys and unknown objects are skipped.
    void restore() const;

private:
    QObject* object(const QString& name) const;
    QString key(const QString& name, const QByteArray& property) const;

    QPointer<QObject> root_;
    QString file_;
    QString section_;
    QList<QPair<QString, QByteArray>> pairs_;
};

} // namespace ui
