#pragma once
// Binds a widget to a field of a DataSource: the widget shows the current row's value,
// the first user change puts the set into edit, and the widget writes back (checks,
// combos and lookups at once, text edits on focus loss, Enter and before a post).
// Values changed by code show without being written back. Empty text writes NULL.
#include "platform/ui/data/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWidget;
class QButtonGroup;

namespace ui {

struct BindOptions
{
    QVariant checkedValue = true; // check boxes: the stored values
    QVariant uncheckedValue = false;
    bool typedText = false; // combo boxes: store the typed text (else the item's data, or its text)
};

class FieldLink : public QObject
{
    Q_OBJECT
public:
    FieldLink(QWidget* widget, DataSource* source, const QString& field, BindOptions options = {},
        QButtonGroup* group = nullptr);
    ~FieldLink() override;

    QWidget* widget() const { return widget_; }
    DataSource* source() const { return source_; }
    const QString& fieldName() const { return field_; }
    // shows the current value (the data set's value, not what was typed)
    void show();
    // writes what the widget holds when it differs from the field; false when refused
    bool write();
    bool pending() const { return dirty_; }

    // the link of a widget (nullptr when not bound)
    static FieldLink* of(const QWidget* w);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int fieldIndex() const;
    QVariant widgetValue() const;
    void setWidgetValue(const QVariant& v);
    void userChanged();
    bool writeValue(bool reportErrors);
    void updateReadOnly();

    QPointer<QWidget> widget_;
    QPointer<QButtonGroup> group_; // radio group bound through its container
    QPointer<DataSource> source_;
    QString field_;
    BindOptions opt_;
    bool showing_ = false; // the widget is being filled from the field
    bool writing_ = false; // the field is being written from the widget
    bool dirty_ = false; // typed text not yet written
};

// a field's value as a bound widget shows it (display format, German dates); empty for NULL
QString fieldDisplayText(const RowField& f, const QVariant& v);

// binds widget to field of source (sets the widget's "dataField" property); returns the link,
// owned by the widget
FieldLink* bind(QWidget* widget, DataSource* source, const QString& field, BindOptions options = {});
// binds a group of radio buttons: button ids are the stored values
FieldLink* bind(QButtonGroup* group, QWidget* container, DataSource* source, const QString& field);

} // namespace ui
