#pragma once
// A page view that records what the document windows ask of it and plays back region clicks
// by field name; it builds nothing.
#include "velmaro/documents/editor/uSeitenansicht.h"

#include <QStringList>

class FakeSeitenansicht : public TSeitenansicht
{
public:
    using TSeitenansicht::TSeitenansicht;

    // every call, in order ("Anzeigen 3 7201 PREVIEW", "Drucken 2", ...)
    static inline QStringList aufrufe;
    // what Anzeigen answers
    static inline bool gelingt = true;
    // a print action ran: the document counts as output
    bool gedruckt = false;

    bool Anzeigen(Beleg beleg, int id, bool bearbeitbar, const QString& modus, fb::Transaction*) override
    {
        aufrufe << QStringLiteral("Anzeigen %1 %2 %3 %4").arg(int(beleg)).arg(id).arg(bearbeitbar).arg(modus);
        return gelingt;
    }
    void DruckAusfuehren(Druck druck) override
    {
        aufrufe << QStringLiteral("Drucken %1").arg(int(druck));
        gedruckt = true;
    }
    bool Ausgegeben() const override { return gedruckt; }
    void ReportAktualisieren() override { aufrufe << QStringLiteral("Aktualisieren"); }
    void BearbeitungZeigen(bool an) override { aufrufe << QStringLiteral("Bearbeitung %1").arg(an); }
    void TextvorlageZeigen(bool an) override { aufrufe << QStringLiteral("Textvorlage %1").arg(an); }
    // a click on the page's field
    void klicken(const QString& feld) { emit reportKlick(feld); }
};
