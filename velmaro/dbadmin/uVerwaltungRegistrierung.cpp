#include "velmaro/dbadmin/uVerwaltungRegistrierung.h"

#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/commands/uFormMorvikService.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/dbadmin/uFormDatenbankRegistrieren.h"
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"
#include "velmaro/dbadmin/uUpdateKontext.h"

#include <QFileInfo>

namespace {

// The login brings a client database of another version to the program's one through the
// schema update.
bool schemaAktualisieren()
{
    if (!DataModuleMain)
        return false;
    dbadmin::UpdateKontext k;
    k.verbindung = &DataModuleMain->IB_ConnectionMain;
    k.datenbankNummer = AktuelleDatenbankNummer;
    if (Global && Global->Anwendungslayout)
        k.anwendungsnameKurz = Global->Anwendungslayout->AnwendungsnameKurz;
    if (Global && Global->Anwendungsparameter)
        k.sicherungVorUpdate = Global->Anwendungsparameter->SicherungVorUpdate();
    // the scripts live in the program folder, or beside the executable in a build tree
    const QString eigene = rtl::programFolder() + QStringLiteral("sql/");
    if (!QFileInfo(eigene).isDir())
        k.sqlOrdner = rtl::executableFolder() + QStringLiteral("sql/");
    return dbadmin::VersionPruefen(k);
}

// A repair of the service console in an update window of its own on the program's connection.
bool reparatur(bool (*routine)(dbadmin::UpdateKontext&))
{
    if (!DataModuleMain)
        return false;
    dbadmin::UpdateKontext k;
    k.verbindung = &DataModuleMain->IB_ConnectionMain;
    k.datenbankNummer = AktuelleDatenbankNummer;
    return routine(k);
}

} // namespace

void VerwaltungRegistrieren()
{
    DataModuleMainDienste().VersionPruefen = schemaAktualisieren;
    HauptfensterDienste().Mandantenverwaltung = uFormDatenbankRegistrieren::Mandantenverwaltung;
    ServiceDienste().GeneratorsAktualisieren = [] { return reparatur(dbadmin::GeneratorsAktualisieren); };
    ServiceDienste().NextRemindDateAktualisieren = [] { return reparatur(dbadmin::NextRemindDateAktualisieren); };
    ServiceDienste().LieferscheindatumAktualisieren = [] { return reparatur(dbadmin::LieferscheindatumAktualisieren); };
    ServiceDienste().DELDATEinRechnungspositionenAktualisieren
        = [] { return reparatur(dbadmin::DELDATEinRechnungspositionenAktualisieren); };
}
