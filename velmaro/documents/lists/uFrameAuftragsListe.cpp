/*
 * Keeps the lines query of an order document in step with the focused row of the list.
 * PositionenSeite binds the query to its grid, and DetailsLaden runs it again while the details
 * are open. TabLaden can also serve another query of a subclass, provided it has an ORDERID
 * parameter.
 */
#include "velmaro/documents/lists/uFrameAuftragsListe.h"

#include "platform/fb/Query.h"
#include "velmaro/core/data/uDataModuleMain.h"

TFrameAuftragsListe::TFrameAuftragsListe(const Art& art, ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art, host, parent)
    , Positionen(std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain()))
{
    Positionen->setSql(QStringLiteral("SELECT * from MOV_ORDERS_POSITIONS\n WHERE ORDERID=:ORDERID\n order by POSID"));
    Positionen->setKeyLinks({ QStringLiteral("ID") });
}

std::vector<ui::GridColumn> TFrameAuftragsListe::ClientSpalten() const
{
    return AuftragsClientSpalten(Spalten());
}

std::vector<ui::SummaryItem> TFrameAuftragsListe::Summen() const
{
    return BetragsSummen({ "TOTALNET", "TOTALGROSS", "GROSSPROFIT" });
}

void TFrameAuftragsListe::PositionenSeite(const QString& caption, bool lieferstand)
{
    DetailsGridSeite(QStringLiteral("TabSheetPositionen"), caption,
        QStringLiteral("cxGridDBTableViewAuftragspositionen"), *Positionen, AuftragsPositionenSpalten(lieferstand),
        PositionenView);
}

void TFrameAuftragsListe::DetailsLaden()
{
    if (Details->shown())
        TabLaden(*Positionen);
}

void TFrameAuftragsListe::DetailsSchliessen()
{
    Positionen->close();
}

void TFrameAuftragsListe::TabLaden(fb::Query& q)
{
    const int id = AktuelleID();
    q.close();
    // Without a focused document -1 is passed, so the tab opens empty instead of keeping the
    // previous lines. The query is closed first so that open() runs with the new id.
    q.paramByName(QStringLiteral("ORDERID")).setInteger(id > 0 ? id : -1);
    q.open();
}
