#pragma once
// The tax-office table "Finanzaemter": a read-only table in memory, loaded from a
// tab-separated UTF-8 file (one office a line, the columns of Spalten()); see data/README.md.
#include "platform/memtable/MemTable.h"

#include <QString>
#include <QStringList>

#include <vector>

class TFinanzaemter
{
public:
    TFinanzaemter();

    // the columns of the table in the file's order
    static const QStringList& Spalten();

    // replaces the rows by those of `text` (lines of tab-separated values, a header line that
    // starts with "BUFA_Nr" and blank lines are skipped); rows ordered by Finanzamtsname.
    // False with `fehler` for a line with another number of columns
    bool Laden(const QString& text, QString* fehler = nullptr);
    bool DateiLaden(const QString& datei, QString* fehler = nullptr);

    int Anzahl() const { return tabelle_.rowCount(); }
    QString Wert(int zeile, const QString& spalte) const;
    // the row of a BUFA_Nr, -1 when unknown
    int ZeileVon(const QString& bufaNr) const;
    // the BUFA_Nr of the first office (in name order) with this postcode, "" when none
    QString SucheNachPLZ(const QString& plz) const;
    // the rows whose BUFA_Nr starts with the state code (all for an empty code)
    std::vector<int> ZeilenDesLandes(const QString& code) const;

    memtable::Table& Tabelle() { return tabelle_; }

private:
    memtable::Table tabelle_;
};

// the table shipped with the program (loaded on first use)
const TFinanzaemter& FinanzamtSuche();
