/*
 * Replaces the chart of accounts by the content of a chart file. KontenplanUebernehmen reads the
 * file, passes its bytes to the bookkeeping import with a progress callback and commits when that
 * succeeds. Anzeigen runs the window around it, and the window reports mrOk after a successful
 * import, so the data is already committed when the module is confirmed.
 */
#include "velmaro/bookkeeping/chart/uFO_KontenplanUebernehmenDM.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanUebernehmen01.h"
#include "velmaro/bookkeeping/chart/uKontenplanDaten.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QFile>
#include <QProgressBar>

TFO_KontenplanUebernehmenDM::TFO_KontenplanUebernehmenDM(fb::Transaction* transaktion)
    : TFibuTransaktion(transaktion)
{
}

TFO_KontenplanUebernehmenDM::~TFO_KontenplanUebernehmenDM() = default;

QString TFO_KontenplanUebernehmenDM::Ordner()
{
    return TPfade::GetFrontendPath() + QStringLiteral("SKR/");
}

bool TFO_KontenplanUebernehmenDM::KontenplanUebernehmen(const QString& datei, QProgressBar* balken)
{
    QFile f(datei);
    // A file that does not exist ends the call without a message; one that exists but cannot be
    // opened is reported with the reason.
    if (!f.exists())
        return false;
    QString fehler;
    bool ok = false;
    {
        // The block limits the wait cursor to reading and importing, so it is gone before the
        // closing message.
        ui::WaitCursor warten;
        if (!f.open(QIODevice::ReadOnly)) {
            fehler
                = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.\r\n\r\n(%2)").arg(datei, f.errorString());
        } else {
            const QByteArray roh = f.readAll();
            try {
                ok = bookkeeping::KontenplanDateiImportieren(
                    Transaktion(), roh, fehler, [balken](int geschrieben, int gesamt) {
                        // The bar is optional, and the import runs without it. With 50 of 200 rows
                        // written, the maximum is 200 and the value 50, a quarter of the bar.
                        if (!balken)
                            return;
                        balken->setMaximum(gesamt);
                        balken->setValue(geschrieben);
                        balken->setVisible(true);
                    });
                if (ok)
                    Transaktion().commit();
            } catch (const fb::Error& e) {
                // The commit lies inside the try as well, so `ok` may already be true here and
                // must be reset, or a failed commit would be reported as a success.
                ok = false;
                fehler = e.message();
            }
        }
    }
    if (!ok) {
        MeldungAnzeigen(fehler);
        return false;
    }
    ui::MessageRequest r;
    r.caption = StandardmeldungenAnwendungsname();
    r.text = QStringLiteral("Der Kontenplan wurde erfolgreich erzeugt.");
    ui::showMessage(r);
    return true;
}

namespace uFO_KontenplanUebernehmenDM {

bool Anzeigen(fb::Transaction* transaktion)
{
    if (!DataModuleMain)
        return false;
    TFO_KontenplanUebernehmenDM dm(transaktion);
    TFO_KontenplanUebernehmen01 form(dm, ui::mainWindow());
    const int ergebnis = ui::execModal(form);
    if (ergebnis == ui::DialogBase::mrOk) {
        dm.Bestaetigen();
        return true;
    }
    dm.Verwerfen();
    return false;
}

} // namespace uFO_KontenplanUebernehmenDM
