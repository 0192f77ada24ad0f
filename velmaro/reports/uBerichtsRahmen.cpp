/*
 * Holds the list rows and the helpers that fill, describe and sort them for a report template. A
 * calculation appends a row to TListenDaten, copies the cursor's columns into it by name and adds
 * the header columns. TSeitenVorschau shows the result: its first call creates the preview, later
 * ones only refresh it, so a list must refill the same TListenDaten object.
 */
#include "velmaro/reports/uBerichtsRahmen.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/uAnschriften.h"
#include "velmaro/reports/uFR_ListenvorschauDM.h"

#include <stdexcept>

TListenDaten::TListenDaten(QString name, QList<report::FieldDef> felder)
    : report::Pipeline(std::move(name))
    , felder_(std::move(felder))
{
}

int TListenDaten::feldIndex(const QString& feld) const
{
    // Case is ignored, so column names from the database and names in a template need not agree in
    // case.
    for (int i = 0; i < felder_.size(); ++i)
        if (felder_[i].name.compare(feld, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TListenDaten::value(int row, const QString& field) const
{
    const int i = feldIndex(field);
    if (i < 0 || row < 0 || row >= rowCount())
        return {};
    return zeilen_[size_t(row)][i];
}

int TListenDaten::anhaengen()
{
    QVariantList z;
    // Each row gets one slot per field, which lets setzen and value use the field index directly.
    for (int i = 0; i < felder_.size(); ++i)
        z.append(QVariant());
    zeilen_.push_back(std::move(z));
    return int(zeilen_.size()) - 1;
}

// An unknown field is skipped, so KopfSpaltenSetzen also works for a list without
// FILTER_DESCRIPTION. zeile must be an index from anhaengen that leeren has not made invalid.
void TListenDaten::setzen(int zeile, const QString& feld, const QVariant& wert)
{
    const int i = feldIndex(feld);
    if (i >= 0)
        zeilen_[size_t(zeile)][i] = wert;
}

void TListenDaten::uebernehmen(int zeile, fb::Cursor& c)
{
    for (int i = 0; i < c.fieldCount(); ++i) {
        const int ziel = feldIndex(c.column(i).name);
        if (ziel < 0)
            continue;
        const fb::Field f(&c, i);
        // A database null is stored as an empty QVariant; fields the cursor lacks keep their
        // earlier value.
        zeilen_[size_t(zeile)][ziel] = f.isNull() ? QVariant() : f.value();
    }
}

report::FieldDef Feld(const char* name, report::FieldType typ, int groesse, const QString& label)
{
    report::FieldDef d;
    d.name = QLatin1String(name);
    d.type = typ;
    d.size = groesse;
    d.label = label.isEmpty() ? d.name : label;
    if (typ == report::FieldType::Float)
        d.alignment = Qt::AlignRight;
    return d;
}

QList<report::FieldDef> KopfFelder(bool mitFilterBeschreibung)
{
    using T = report::FieldType;
    QList<report::FieldDef> l { Feld("REGISTRATION_NAME", T::String, 100) };
    if (mitFilterBeschreibung)
        l << Feld("FILTER_DESCRIPTION", T::String, 255);
    l << Feld("CURRENCY", T::String, 3) << Feld("MANDATOR", T::String, 100);
    return l;
}

void KopfSpaltenSetzen(TListenDaten& d, int zeile, const QString& filterBeschreibung)
{
    QString mandant;
    // Without the main data module the client name stays empty, as do the firm name and currency
    // when their global objects are absent.
    if (DataModuleMain)
        DataModuleMain->MandantennamenFuerListenHolen(mandant);
    d.setzen(zeile, QStringLiteral("REGISTRATION_NAME"),
        Global && Global->FirmenDaten ? Global->FirmenDaten->Name : QString());
    d.setzen(zeile, QStringLiteral("FILTER_DESCRIPTION"), filterBeschreibung);
    d.setzen(zeile, QStringLiteral("CURRENCY"),
        Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Waehrung : QString());
    d.setzen(zeile, QStringLiteral("MANDATOR"), mandant);
}

void FilterTeilAnhaengen(QString& beschreibung, const QString& label, const QString& text)
{
    beschreibung += beschreibung.isEmpty() ? QStringLiteral("Filter: ") : QStringLiteral(", ");
    // No separator is put between label and text, so the label brings its own: "Ort: " with
    // "Bonn", then "Land: " with "DE", gives "Filter: Ort: Bonn, Land: DE".
    beschreibung += label + text;
}

QString SortierKlausel(
    const QList<TSortFeld>& erlaubt, const QString& prefix, const QString& feld, const QString& richtung)
{
    // An empty field returns before the direction is checked, so an unsorted list may leave both
    // empty.
    if (feld.isEmpty())
        return {};
    const QString r = richtung.toLower();
    if (r != QLatin1String("asc") && r != QLatin1String("desc"))
        throw std::invalid_argument("sort direction");
    // The field must match an entry exactly, including case. Prefix "k.", field "NAME" and
    // direction "DESC" give "order by k.NAME desc"; the prefix is inserted as given and must be
    // fixed text.
    for (const TSortFeld& s : erlaubt)
        if (s.feld == feld)
            return QStringLiteral("order by %1%2 %3").arg(prefix, feld, r);
    throw std::invalid_argument("sort field outside the list's fields");
}

QString AnschriftBlock(const QString& name1, const QString& name2, const QString& name3, const QString& strasse,
    const QString& land, const QString& plz, const QString& ort, bool lieferant)
{
    QString a;
    if (lieferant)
        uFormLieferanten::AnschriftFormatierenNurFelder(name1, name2, name3, strasse, land, plz, ort, {}, {}, {}, a);
    else
        uFormKunden::AnschriftFormatierenNurFelder(name1, name2, name3, strasse, land, plz, ort, {}, {}, {}, a);
    return a;
}

TSeitenVorschau::~TSeitenVorschau()
{
    if (dm_)
        dm_->Freigeben();
}

void TSeitenVorschau::zeigen(
    std::shared_ptr<report::Pipeline> daten, const QString& vorlage, const QString& liste, QWidget* seite)
{
    // On a refresh daten, vorlage, liste and seite are all ignored; the preview keeps those of the
    // first call.
    if (dm_) {
        dm_->Aktualisieren();
        return;
    }
    dm_ = uFR_ListenvorschauDM::Aktivieren({ std::move(daten) }, vorlage, liste, seite);
}
