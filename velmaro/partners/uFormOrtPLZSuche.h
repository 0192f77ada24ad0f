#pragma once
// Postcode and town completion of addresses: the local postcode store (an SQLite file
// "zipcodes.sqlite" with the table ZIPCODES: COUNTRY, ZIPCODE, CITY in the program folder)
// gives the town of a postcode or the postcode of a town; several fitting entries are offered
// in a small picker.
#include "platform/ui/core/DialogBase.h"

#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
class QTableWidget;

struct TPLZEintrag
{
    QString Land, Plz, Ort;
};

// the picker "PLZ-Suche" / "Ort-Suche": the entries with their country, postcode and town
class TFormOrtPLZSuche : public ui::DialogBase
{
    Q_OBJECT
public:
    // ortGesucht: the entries belong to a postcode (caption "Ort-Suche"), else to a town
    TFormOrtPLZSuche(const std::vector<TPLZEintrag>& eintraege, bool ortGesucht, QWidget* parent = nullptr);

    QTableWidget* Grid;
    QLabel* LabelPlz;
    QLabel* LabelOrt;
    QLabel* LabelHinweis;
    QAction* ActionUebernehmen;
    QAction* ActionAbbrechen;
    bool Uebernommen = false;

    // the row current at closing (-1 without rows)
    int AktuelleZeile() const;
};

// the file of the postcode store (program folder)
QString PLZDatenbankDatei();

// Looks up the town (modus 0: the postcode was changed) or the postcode (modus 1: the town
// was changed) of an address. ergebnis gets the value found, or empty when nothing was found
// or nothing was chosen; with postcode and town both empty it is left untouched. A missing
// or unreadable store finds nothing and says nothing.
void OrtPLZSuche(const QString& land, const QString& plz, const QString& ort, QString& ergebnis, int modus);
