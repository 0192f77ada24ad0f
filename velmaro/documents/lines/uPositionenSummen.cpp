// The document totals of the line-item editor, its credit-limit line and its stock line.
#include "platform/fb/Statement.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"

#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uVorgangsSummen.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QLabel>
#include <QTimer>

using namespace positionen;

// ------------------------------------------------------------------------------ totals

double TFrameVorgangsPositionenBearbeiten::GesamtwertBerechnen()
{
    TDataModuleVorgaenge& e = engine();
    TVorgangsSummen summen;
    // If the totals cannot be computed, neither the headers nor the labels are touched, and the
    // caller receives 0.
    if (VorgangsSummenBerechnen(TSummenBeleg::AngebotAuftrag, transaktion(), auftragID_, e.KundeMwstFrei, summen) != 1)
        return 0;
    // The totals go into the order header and, in invoice mode, into the invoice header too. A
    // header that is null, closed or empty is passed over.
    for (fb::Query* k : { &auftragskopf(), rechnungModus_ ? &e.IBOQueryMOV_INVOICES : nullptr })
        if (k && k->active() && !k->isEmpty())
            SummenInKopfSchreiben(*k, summen);
    LabelNettobetrag->setText(rtl::FormatFloat(preisformat(), summen.netto));
    LabelBruttobetrag->setText(rtl::FormatFloat(preisformat(), summen.brutto));
    kreditlinieSetzen(summen.brutto);
    return summen.brutto;
}

void TFrameVorgangsPositionenBearbeiten::kreditlinieSetzen(double brutto)
{
    TDataModuleVorgaenge& e = engine();
    // Blinking and red colour from an earlier overrun are taken back first, so that the branches
    // below start from a plain label.
    blinken_->stop();
    LabelKundenlimit->setStyleSheet(QString());
    const bool mitLimit = (e.Vorgangsart == vaAuftrag || e.Vorgangsart == vaRechnung) && e.KundeID > 0;
    double limit = -1, frei = 0;
    // The order counts: KundeFreierBetrag fills limit and frei, and only then is limit tested. It
    // is not called for other document kinds or without a customer. A negative limit, like a
    // failed call, hides the line. The invoice's own id is passed for an invoice, -1 otherwise.
    if (!mitLimit
        || KundeFreierBetrag(&transaktion(), e.KundeID, e.Vorgangsart == vaRechnung ? e.RechnungID : -1, limit, frei)
            != 1
        || limit < 0) {
        LabelKundenlimit->hide();
        return;
    }
    // With 500 free and a total of 300 the label shows 200 remaining; a total equal to the free
    // amount still counts as within the limit.
    if (brutto <= frei) {
        LabelKundenlimit->setText(S("verbleibendes Kundenlimit: ") + rtl::FormatFloat(preisformat(), frei - brutto));
    } else {
        const double betrag = frei >= 0 ? brutto - frei : frei - brutto;
        LabelKundenlimit->setText(
            S("Überschreitung Kundenlimit: ") + rtl::FormatFloat(preisformat(), betrag) + S(" !"));
        LabelKundenlimit->setStyleSheet(S("color: red;"));
        blinken_->start();
    }
    LabelKundenlimit->show();
}

void TFrameVorgangsPositionenBearbeiten::ArtikelBestaendeSetzen(int artikelID)
{
    // isVisibleTo asks whether the label would show if this frame did, so the test also works
    // while the frame itself is hidden.
    if (!LabelLagerbestand->isVisibleTo(this) && !Global->Anwendungsparameter->ArtikellisteLagerbestaende()) {
        LabelLagerbestand->clear();
        return;
    }
    if (artikelID <= 0) {
        LabelLagerbestand->clear();
        // Forgetting the article makes the next line with an article query its stock again, even
        // if it is the same one as before.
        zuletztGezeigterArtikel_ = -1;
        return;
    }
    // Moving between lines of the same article would otherwise run three stock procedures each
    // time.
    if (artikelID == zuletztGezeigterArtikel_)
        return;
    zuletztGezeigterArtikel_ = artikelID;
    fb::Statement c(DataModuleMain->IB_ConnectionMain, &transaktion());
    // Only articles with STOCKKIND 2 give a row; for others the label is emptied.
    c.setSql(S("SELECT BAS_ARTICLES.ID, (SELECT WERT FROM GET_STOCK_REAL(BAS_ARTICLES.ID)) AS STOCK_REAL, (SELECT WERT "
               "FROM GET_STOCK_RESERVED(BAS_ARTICLES.ID)) AS STOCK_RESERVED, (SELECT WERT FROM "
               "GET_STOCK_PURCHASED(BAS_ARTICLES.ID)) AS STOCK_PURCHASED FROM BAS_ARTICLES WHERE (ID=:ARTID) AND "
               "(STOCKKIND=2)"));
    c.paramByName(S("ARTID")).setInteger(artikelID);
    c.execute();
    if (!c.hasRow()) {
        LabelLagerbestand->clear();
        return;
    }
    const auto wert = [&](const char* f) {
        const fb::Field x = c.fieldByName(S(f));
        return rtl::FormatFloat(S("0,"), x.isNull() ? 0 : x.asDouble());
    };
    LabelLagerbestand->setText(S("Lager = Aktuell: ") + wert("STOCK_REAL") + S("   Reserviert: ")
        + wert("STOCK_RESERVED") + S("   Bestellt: ") + wert("STOCK_PURCHASED") + S(" "));
}
