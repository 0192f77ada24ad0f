#pragma once
// What the report pages share: the rows a list hands to its template (replaced on every
// calculation), the four header columns, the filter description, the sort fields a page
// offers (the only names an ORDER BY may take) and one page's preview.
#include "platform/report/data/Pipeline.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QWidget;
class TFR_ListenvorschauDM;

namespace fb {
class Cursor;
}

// a field the sort frame offers: its German label and its column
struct TSortFeld
{
    QString anzeige;
    QString feld;
};

// The rows of one list data set: fields fixed at construction, rows replaced by each
// calculation (the preview renders them again on refresh).
class TListenDaten : public report::Pipeline
{
public:
    TListenDaten(QString name, QList<report::FieldDef> felder);

    QList<report::FieldDef> fields() const override { return felder_; }
    int rowCount() const override { return int(zeilen_.size()); }
    QVariant value(int row, const QString& field) const override;

    void leeren() { zeilen_.clear(); }
    // a new row with every field null; returns its index
    int anhaengen();
    void setzen(int zeile, const QString& feld, const QVariant& wert);
    // the fields of the cursor's current row whose names the list has
    void uebernehmen(int zeile, fb::Cursor& c);
    int feldIndex(const QString& feld) const;

private:
    QList<report::FieldDef> felder_;
    std::vector<QVariantList> zeilen_;
};

// field definition shorthand
report::FieldDef Feld(const char* name, report::FieldType typ, int groesse = 0, const QString& label = {});
// the four header columns (REGISTRATION_NAME, FILTER_DESCRIPTION, CURRENCY, MANDATOR); the
// tax-advisor list has no FILTER_DESCRIPTION
QList<report::FieldDef> KopfFelder(bool mitFilterBeschreibung = true);
// sets the header columns of a row from the client firm's data
void KopfSpaltenSetzen(TListenDaten& d, int zeile, const QString& filterBeschreibung);

// appends one criterion to a filter description: "Filter: " before the first, ", " between
void FilterTeilAnhaengen(QString& beschreibung, const QString& label, const QString& text);

// "order by <prefix><feld> asc|desc" for a field of the whitelist; throws
// std::invalid_argument for any other field or direction, so no text of a control ever
// reaches the SQL unchecked. An empty field gives an empty clause.
QString SortierKlausel(
    const QList<TSortFeld>& erlaubt, const QString& prefix, const QString& feld, const QString& richtung);

// the address block of a list row, without contact person
QString AnschriftBlock(const QString& name1, const QString& name2, const QString& name3, const QString& strasse,
    const QString& land, const QString& plz, const QString& ort, bool lieferant = false);

// the preview of one page: created on the page's first showing, refreshed afterwards,
// freed with its frame
class TSeitenVorschau
{
public:
    ~TSeitenVorschau();
    void zeigen(std::shared_ptr<report::Pipeline> daten, const QString& vorlage, const QString& liste, QWidget* seite);
    TFR_ListenvorschauDM* instanz() const { return dm_; }

private:
    TFR_ListenvorschauDM* dm_ = nullptr;
};
