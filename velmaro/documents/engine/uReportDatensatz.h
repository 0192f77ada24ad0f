#pragma once
// The layout of the report record every document prints from: its fields in order (the
// vocabulary of the stored document templates), the table made from it and the blank
// article picture.
#include "platform/memtable/MemTable.h"

#include <QByteArray>
#include <vector>

enum class Reportfeldart { Ganzzahl, KleineZahl, Kommazahl, Datum, DatumZeit, Text, Memo, Binaer, Bild };

struct Reportfeld
{
    const char* name;
    Reportfeldart art;
    int groesse; // characters of a text field
    const char* gruppe; // "Kopfdaten", "Vorgangsadresse", ... (the field's origin)
    const char* bezeichnung; // display label; empty: the name
    const char* format; // display format
};

// the fields of the record in their order (without the record number RecId)
const std::vector<Reportfeld>& ReportFelder();

// the table type that holds a field of the kind
memtable::FieldType ReportTabellenTyp(Reportfeldart art);

// declares RecId and the fields on the closed table and sorts it by P_POSID
void ReportTabelleAnlegen(memtable::Table& tabelle);

// the blank picture printed in place of a missing article photo (PNG)
QByteArray ImageLeeresArtikelPhoto();
