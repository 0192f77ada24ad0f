/*
 * Copies listed properties of a root object and its children to INI text and back. add collects
 * the pairs; store and restore walk them, find the object by name and convert with toText and
 * fromText, which have to stay in step for a type to survive the round trip. root_ clears itself
 * when the root is deleted, and both then do nothing.
 */
#include "platform/ui/widgets/PropertyStore.h"

#include "platform/rtl/IniFile.h"

#include <QVariant>

namespace ui {

namespace {

QString toText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough to bring a double back to exactly the same
        // value.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toBase64());
    default:
        return v.toString();
    }
}

QVariant fromText(const QString& text, const QVariant& current)
{
    bool ok = false;
    switch (current.metaType().id()) {
    case QMetaType::UnknownType: { // a dynamic property not set yet: a number when it is one
        // "12" comes back as the number 12, while "1.5" stays text because it is no integer.
        const int n = text.toInt(&ok);
        return ok ? QVariant(n) : QVariant(text);
    }
    case QMetaType::Bool:
        return QVariant(text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = text.toDouble(&ok);
        // An invalid result tells restore to leave the property as it is.
        return ok ? QVariant(d) : QVariant();
    }
    case QMetaType::QByteArray:
        return QVariant(QByteArray::fromBase64(text.toLatin1()));
    default: {
        QVariant v(text);
        if (!v.convert(current.metaType()))
            return {};
        return v;
    }
    }
}

} // namespace

// Without a section the root's object name is taken now, so a later rename does not change the
// section.
PropertyStore::PropertyStore(QObject* root, const QString& iniFile, const QString& section)
    : root_(root)
    , file_(iniFile)
    , section_(section.isEmpty() && root ? root->objectName() : section)
{
}

PropertyStore& PropertyStore::add(const QString& objectName, const char* property)
{
    pairs_.append({ objectName, QByteArray(property) });
    return *this;
}

QObject* PropertyStore::object(const QString& name) const
{
    if (!root_)
        return nullptr;
    if (name.isEmpty() || name == root_->objectName())
        return root_;
    // findChild searches the whole subtree, so nested children are found by name alone.
    return root_->findChild<QObject*>(name);
}

QString PropertyStore::key(const QString& name, const QByteArray& property) const
{
    return (name.isEmpty() ? root_->objectName() : name) + QLatin1Char('.') + QString::fromLatin1(property);
}

bool PropertyStore::store() const
{
    if (!root_)
        return false;
    rtl::IniFile ini(file_);
    for (const auto& [name, property] : pairs_) {
        if (QObject* o = object(name)) {
            const QVariant v = o->property(property.constData());
            if (v.isValid())
                ini.writeString(section_, key(name, property), toText(v));
        }
    }
    return ini.save();
}

void PropertyStore::restore() const
{
    if (!root_)
        return;
    rtl::IniFile ini(file_);
    for (const auto& [name, property] : pairs_) {
        QObject* o = object(name);
        if (!o || !ini.valueExists(section_, key(name, property)))
            continue;
        // The property's present value supplies the type the text is converted to.
        const QVariant v = fromText(ini.readString(section_, key(name, property)), o->property(property.constData()));
        if (v.isValid())
            o->setProperty(property.constData(), v);
    }
}

} // namespace ui
