/*
 * Runs the letter-paper dialog on the single company row, ID 1, and settles what becomes of the
 * edits. Anzeigen creates the data object, opens the row, shows the window and then calls
 * Bestaetigen or Verwerfen; an exception on the way ends in Verwerfen too. The live query holds
 * the edits, while Global->Briefpapier is a copy in memory that has to be brought back in line
 * with the row on either way out. Only a transaction created here is committed or rolled back
 * here; one passed in stays the caller's to end.
 */
#include "velmaro/output/uFO_BriefpapierGestaltungDM.h"

#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/output/uBriefpapier.h"
#include "velmaro/output/uFO_BriefpapierGestaltung01.h"

#include <QDateTime>

#include <exception>

namespace output {

// t_ points to the transaction in use in both cases, while eigene_ is set only when none was
// passed and so marks who has to end it. The query is merely set up here; Oeffnen starts the
// transaction and fetches the row.
TFO_BriefpapierGestaltungDM::TFO_BriefpapierGestaltungDM(fb::Transaction* transaktion)
    : t_(transaktion)
{
    if (!t_) {
        eigene_ = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        t_ = eigene_.get();
    }
    firma_ = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, t_);
    firma_->setSql(QStringLiteral("SELECT * FROM BAS_COMPANY WHERE ID=1"));
    firma_->setRequestLive(true);
    firma_->setUpdateTable(QStringLiteral("BAS_COMPANY"));
    firma_->setKeyLinks({ QStringLiteral("ID") });
    firma_->addObserver(this);
}

// The observer is removed first, so closing the query cannot call back into an object being
// destroyed. Exceptions stay inside because a destructor must not throw.
TFO_BriefpapierGestaltungDM::~TFO_BriefpapierGestaltungDM()
{
    firma_->removeObserver(this);
    try {
        firma_->close();
        if (eigene_ && eigene_->started())
            eigene_->rollback();
    } catch (const std::exception&) {
        // a connection that is gone takes the transaction with it
    }
}

void TFO_BriefpapierGestaltungDM::Oeffnen()
{
    if (!t_->started())
        t_->start();
    firma_->open();
    if (firma_->isEmpty()) {
        // the company row of a database without one
        const QDateTime jetzt = QDateTime::currentDateTime();
        const int benutzer = Global && Global->User ? Global->User->ID : 0;
        firma_->append();
        // Has to be the ID the query selects, or the next opening would miss this row and append
        // another.
        firma_->fieldByName(QStringLiteral("ID")).setInteger(1);
        firma_->fieldByName(QStringLiteral("LOCATION"))
            .setInteger(Global && Global->Location ? Global->Location->ID : 0);
        firma_->fieldByName(QStringLiteral("INSERTUSER")).setInteger(benutzer);
        firma_->fieldByName(QStringLiteral("INSERTDATE")).setDateTime(jetzt);
        firma_->fieldByName(QStringLiteral("EDITUSER")).setInteger(benutzer);
        firma_->fieldByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
        firma_->fieldByName(QStringLiteral("LAYOUT_KIND")).setInteger(1);
        firma_->fieldByName(QStringLiteral("LAYOUT_EDITED")).setInteger(0);
        firma_->fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONT")).setString(QStringLiteral("Arial"));
        firma_->fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONTSIZE")).setInteger(12);
        for (const char* spalte : { "LAYOUT_USE_ADDRESSROW", "LAYOUT_USE_FOOTER", "LAYOUT_USE_FOLDINGMARK" })
            firma_->fieldByName(QLatin1String(spalte)).setInteger(1);
        firma_->post();
    }
    // 255 is the failure code of the pre-fill. The exception reaches the handler in Anzeigen,
    // which discards and shows this text.
    if (LayoutFelderVorbelegen(*firma_) == 255)
        throw std::runtime_error("Die Briefpapier-Felder konnten nicht vorbelegt werden.");
}

void TFO_BriefpapierGestaltungDM::GlobaleVariablenFuellen()
{
    // A pending edit is posted before the copy is taken, but nothing is committed.
    if (firma_->state() == fb::DataSetState::Edit || firma_->state() == fb::DataSetState::Insert)
        firma_->post();
    if (Global && Global->Briefpapier)
        BriefpapierAusZeile(*firma_, *Global->Briefpapier);
}

// The commit comes last: when an earlier step or the commit itself throws, Anzeigen goes on to
// Verwerfen, which reloads the copy in memory.
void TFO_BriefpapierGestaltungDM::Bestaetigen()
{
    if (firma_->state() == fb::DataSetState::Edit || firma_->state() == fb::DataSetState::Insert)
        firma_->post();
    const int art = firma_->fieldByName(QStringLiteral("LAYOUT_KIND")).asInteger();
    // the confirmed row in memory: reloading keeps a picture whose column is empty, so a
    // removed logo has to leave here
    if (Global && Global->Briefpapier)
        BriefpapierAusZeile(*firma_, *Global->Briefpapier);
    if (Global && Global->Reportvorlagen)
        Global->Reportvorlagen->BriefpapierIndex = static_cast<unsigned char>(art);
    if (eigene_ && eigene_->started())
        eigene_->commit();
}

void TFO_BriefpapierGestaltungDM::Verwerfen()
{
    try {
        if (firma_->state() == fb::DataSetState::Edit || firma_->state() == fb::DataSetState::Insert)
            firma_->cancel();
        firma_->close();
        if (eigene_ && eigene_->started())
            eigene_->rollback();
    } catch (const std::exception&) {
        // nothing was committed: the database keeps the confirmed row
    }
    // Starting from an empty object matters for the logo: a picture loaded only for the preview
    // would otherwise outlive the reload of an empty column.
    if (Global && Global->Briefpapier) {
        *Global->Briefpapier = TBriefpapier();
        try {
            Global->Briefpapier->HoleDaten();
        } catch (const std::exception&) {
            // without the row the letter paper stays empty
        }
    }
}

namespace uFO_BriefpapierGestaltungDM {

bool Anzeigen(fb::Transaction* transaktion)
{
    // Declared outside the try block so that the handler can still call Verwerfen; the window,
    // declared inside, is already destroyed by then.
    TFO_BriefpapierGestaltungDM dm(transaktion);
    try {
        std::unique_ptr<TFO_BriefpapierGestaltung01> fenster;
        {
            ui::WaitCursor sanduhr;
            dm.Oeffnen();
            fenster = std::make_unique<TFO_BriefpapierGestaltung01>(dm);
        }
        const bool ok = ui::execModal(*fenster) == ui::DialogBase::mrOk;
        // The window was built on a reference to dm, so it goes before the row is posted or
        // closed.
        fenster.reset();
        if (!ok) {
            dm.Verwerfen();
            return false;
        }
        dm.Bestaetigen();
        return true;
    } catch (const std::exception& e) {
        dm.Verwerfen();
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace uFO_BriefpapierGestaltungDM

} // namespace output
