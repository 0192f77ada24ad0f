/*
 * Proposes the next free supplier number from a configured start value and the highest number in
 * use, and describes to the shared delete routine how a supplier is removed. Neither function
 * needs the supplier dialog.
 */
#include "velmaro/partners/uFormLieferanten.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uPartnerLoeschen.h"

int NaechsteLieferantennummerErmitteln()
{
    bool ok = false;
    int start = DataModuleMain->HoleOptionsWert(2).trimmed().toInt(&ok);
    if (!ok) {
        ui::MessageRequest m;
        m.icon = ui::Icon::Warning;
        m.caption = QStringLiteral("Lieferantennummer ermitteln...");
        m.text = QStringLiteral("Der eingestellte Startwert für Lieferantennummern ist nicht korrekt!\r\n"
                                "Bitte überprüfen Sie Ihre Einstellungen.");
        ui::showMessage(m);
        start = 0;
    }
    auto& c = DataModuleMain->IB_ConnectionMain;
    fb::Statement anzahl(c);
    anzahl.setSql(QStringLiteral("select count(*) as ANZAHL from BAS_SUPPLIER where ID > 0"));
    anzahl.execute();
    // Without suppliers the start value itself is the first number.
    if (!anzahl.hasRow() || anzahl.fields(0).asInteger() == 0)
        return start;
    fb::Statement max(c);
    max.setSql(QStringLiteral("select max(SUPPNO) as MAX_SUPPNO from BAS_SUPPLIER where ID > 0"));
    max.execute();
    const int groesste = max.hasRow() && !max.fields(0).isNull() ? max.fields(0).asInteger() : 0;
    // Gaps are not filled. With a start of 1000, a highest number of 70 gives 1000, while a
    // highest number of 1000 gives 1001.
    return groesste < start ? start : groesste + 1;
}

namespace uFormLieferanten {

int Loeschen(int id)
{
    TPartnerLoeschung l;
    l.Tabelle = QStringLiteral("BAS_SUPPLIER");
    l.NummernSpalte = QStringLiteral("SUPPNO");
    // The shared routine gets the folder rule as a function, since it is the one that knows the
    // number and name.
    l.Ordner = [](const QString& nummer, const QString& name) { return LieferantenDokumenteOrdner(nummer, name); };
    l.Anweisungen = { QStringLiteral("delete from BAS_SUPPLIER where ID = :ID") };
    return PartnerLoeschen(l, id, true);
}

} // namespace uFormLieferanten
