/*
 * Connects the filing layer to the running program through the shared ElsterUmgebung().
 * ElsterDiensteEinrichten stores hooks there, which run later, when a transfer is set up or a
 * preview is asked for. The firm's data take a separate path: they are read from the database and
 * handed to the printing of the declaration.
 */
#include "velmaro/bookkeeping/elster/uElsterDienste.h"

#include "platform/fb/Transaction.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QApplication>

namespace elster {

TElsterFirma ElsterFirmaAus(const TSteuerFirmenDaten& d)
{
    TElsterFirma f;
    f.NAME1 = d.Wert("NAME1");
    f.NAME2 = d.Wert("NAME2");
    f.STREET = d.Wert("STREET");
    f.ZIPCODE = d.Wert("ZIPCODE");
    f.CITY = d.Wert("CITY");
    f.TAXOFFICE = d.Wert("TAXOFFICE");
    f.TAXNUMBER = d.Wert("TAXNUMBER");
    return f;
}

TElsterFirma ElsterFirmaLesen()
{
    // Without a data module the firm stays empty, which is no error to the caller.
    if (!DataModuleMain)
        return {};
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    TElsterFirma f = ElsterFirmaAus(FirmenDatenLesen(t));
    t.commit();
    return f;
}

void ElsterDiensteEinrichten(std::function<QString()> anwendungsname, const QString& programmversion)
{
    TElsterUmgebung& u = ElsterUmgebung();
    u.TestModus = [] { return ElsterTestversandAktiv; };
    u.AnwendungsnameLesen = std::move(anwendungsname);
    u.Programmversion = programmversion;
    // the checked records are shown on the official form of the row the tax forms hold
    // open; print and PDF are made from there
    u.TransferEinrichten = [](HttpTransfer& t) {
        t.Vorschau = [](const QStringList& saetze, QString& fehler) {
            // Looked up at each preview, since a form may be opened or closed after the setup.
            const auto& anzeigen = SteuerVordruckeDienste().VordruckAnzeigen;
            if (!DataModuleSteuerVordrucke || !anzeigen) {
                fehler = QStringLiteral("Es ist kein Steuervordruck zur Anzeige geöffnet.");
                return 1;
            }
            // A pre-return has three records (header, check record, data record); any other count
            // is shown as the annual return.
            const int r = anzeigen(saetze.size() == 3 ? QStringLiteral("USTVA") : QStringLiteral("USTEKL"));
            if (r < 0) {
                fehler = QStringLiteral("Der Steuervordruck konnte nicht angezeigt werden.");
                return 1;
            }
            return 0;
        };
    };
}

int TeilnahmeErklaerungDrucken()
{
    // Declared outside the try block, so a failed read still leaves an empty firm to print.
    TElsterFirma firma;
    try {
        firma = ElsterFirmaLesen();
    } catch (const std::exception&) {
        // printed with what is known; the declaration names the missing values empty
    }
    return TeilnahmeErklaerungAusdrucken(firma, QApplication::activeWindow()) ? 1 : 0;
}

} // namespace elster
