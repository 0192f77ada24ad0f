#pragma once
// A combo box that binds a key field (an ID, or a code such as a country code) to a lookup
// data set: the drop-down lists one or more of its fields (code and name), typing searches
// the first of them, the box stores the chosen row's key. Delete empties it (no value).
#include "platform/ui/data/ValueListCombo.h"

#include <QPointer>
#include <QStringList>

class QStandardItemModel;

namespace ui {

class DataSource;

class LookupCombo : public ValueListCombo
{
    Q_OBJECT
public:
    explicit LookupCombo(QWidget* parent = nullptr);
    // the rows of lookup: keyField is stored, listFields show in the drop-down (the first also
    // in the box); re-read when the lookup set is refreshed
    void setLookup(DataSource* lookup, const QString& keyField, const QStringList& listFields);
    DataSource* lookup() const { return lookup_; }
    // reads the lookup rows again (after an editor added rows), keeping the value
    void refreshLookup();

private:
    QPointer<DataSource> lookup_;
    QString keyField_;
    QStringList listFields_;
    QStandardItemModel* rows_;
};

} // namespace ui
