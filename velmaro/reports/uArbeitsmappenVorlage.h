#pragma once
// Workbook report templates (.xlsx): the cells of every sheet are read, the row that holds
// "<#Datenquelle.FIELD>" tags is repeated for every row of the data, "<#ParameterWert0>" to
// "<#ParameterWert5>" take the parameter values, and the filled workbook is written anew.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

struct TArbeitsblatt
{
    QString name;
    QMap<QPair<int, int>, QVariant> zellen; // (row, column) from 0
    QMap<int, double> spaltenBreiten; // column from 0, in characters
};

// reads the sheets of an .xlsx file; false when it is no readable workbook
bool ArbeitsmappeLesen(const QString& datei, QList<TArbeitsblatt>& blaetter);

struct TArbeitsmappenDaten
{
    QStringList felder; // the column names of the data
    std::vector<QVariantList> zeilen;
    QVariantList parameter; // ParameterWert0 to 5
};

// fills the template into a new workbook; false when it cannot be read or written
bool ArbeitsmappeFuellen(const QString& vorlage, const QString& ziel, const TArbeitsmappenDaten& daten);
