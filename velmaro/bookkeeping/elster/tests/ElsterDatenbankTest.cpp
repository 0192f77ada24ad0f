// A stored pre-return and the firm's row read from the client database become the records:
// the column types of the database (NUMERIC amounts, D_BOOLEAN marks, SMALLINT periods)
// arrive as the formats expect them.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/bookkeeping/elster/tests/ElsterTestUmgebung.h"
#include "velmaro/bookkeeping/elster/uElsterDienste.h"
#include "velmaro/bookkeeping/elster/uFO_ELSTERSchnittstelle01.h"
#include "velmaro/bookkeeping/elster/uFO_ElsterSchnittstelleDM.h"
#include "velmaro/bookkeeping/taxforms/tests/SteuerTestDatenbank.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

using namespace elster;
using namespace elster::test;

namespace {

// Adds nothing to SteuerTest; the derived name only gives these tests a suite of their own.
class ElsterDatenbankTest : public SteuerTest
{
};

TEST_F(ElsterDatenbankTest, StoredPreReturnBecomesItsRecords)
{
    // The leading 01 is the office part and has to match the last two digits of office 2801. The
    // other eight digits follow the office number and a 0, which gives the 2801081508155 expected
    // below.
    sql(QStringLiteral("update BAS_COMPANY set TAXNUMBER = '01 815 08155' where ID = 1;"));
    const int id = voranmeldung(QDate(2006, 3, 1), QDate(2006, 3, 31), 2006);
    sql(QStringLiteral("update MOV_TAX_USTVA set TIMESLICE_MONTH = 3, V_10 = 1, V_86 = 1500, V_36 = 105.00, "
                       "V_39 = -12.34, V_83 = 24.75 where ID = %1;")
            .arg(id));

    // Started after the updates, so that both reads see what they stored. The firm and the
    // pre-return are read in this one transaction, and it is committed before a record is built.
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    const TElsterFirma firma = ElsterFirmaAus(FirmenDatenLesen(t));
    EXPECT_EQ(firma.NAME1, QStringLiteral("Muster GmbH"));
    EXPECT_EQ(firma.TAXOFFICE, QStringLiteral("2801"));
    fb::Query q(DataModuleMain->IB_ConnectionMain, &t);
    q.setSql(QStringLiteral("select *\nfrom MOV_TAX_USTVA\nwhere (ID = :ID);"));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.open();
    ASSERT_FALSE(q.eof());
    // The row is taken over while the query is still open; from here on the record is built from
    // zeile alone.
    const TElsterZeile zeile = ElsterZeileLesen(q);
    q.close();
    t.commit();

    Umgebung u;
    TElsterSchnittstelle s(firma);
    EXPECT_EQ(s.Bundessteuernummer(), QStringLiteral("2801081508155"));
    QString fehler;
    const QString d = ErzeugeEDS_DDatensatzUmsatzSteuerVoranmeldung(s, zeile, fehler);
    EXPECT_EQ(fehler, QString());
    // 09, 10, 86, 36, 39 (absolute cents), 83; V_22, V_29 and V_26 hold 0
    const QString elemente = QStringLiteral("210974931*Muster GmbH") + QStringLiteral("05101")
        + QStringLiteral("08861500") + QStringLiteral("093610500") + QStringLiteral("08391234")
        + QStringLiteral("08832475");
    // The elements come to 21 + 5 + 8 + 9 + 8 + 8 = 59 characters, and 6 more make the length
    // field 0065. Its two leading zeros are part of the literal, so the expectation fits only
    // while the sum has two digits.
    EXPECT_EQ(d,
        QStringLiteral("2000001112801081508155580603100%1").arg(elemente.size() + 6) + QStringLiteral("00") + elemente
            + QStringLiteral("\r\n"));
    EXPECT_EQ(ZeitraumText(zeile), QStringLiteral("März 2006"));
}

TEST_F(ElsterDatenbankTest, ExportOpensTheWizardOnTheStoredRowOrAsksForTheTaxNumber)
{
    Umgebung u;
    ElsterAssistentDienste() = TElsterAssistentDienste();
    const int id = voranmeldung(QDate(2006, 3, 1), QDate(2006, 3, 31), 2006);
    sql(QStringLiteral("update MOV_TAX_USTVA set TIMESLICE_MONTH = 3 where ID = %1;").arg(id));
    {
        // The inner block ends this script before the second half, where a message is expected and
        // no wizard.
        ui::test::ModalScript fenster;
        // The cast relies on the dialog name given here. The click on Cancel closes the wizard so
        // that the export can return.
        fenster.on(QStringLiteral("FO_ELSTERSchnittstelle01"), [](QDialog& d) {
            auto& w = static_cast<TFO_ELSTERSchnittstelle01&>(d);
            w.show();
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Umsatzsteuervoranmeldung"));
            EXPECT_EQ(w.Schnittstelle().Veranlagungszeitraum(), QStringLiteral("März 2006"));
            EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteAuswahlAktuelleFunktion);
            w.button(QWizard::CancelButton)->click();
        });
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        EXPECT_EQ(ElsterExport(t, id, 1), 0);
        t.commit();
    }
    sql(QStringLiteral("update BAS_COMPANY set TAXNUMBER = null where ID = 1;"));
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Sie müssen erst die Steuernummer sowie das Finanzamt"), ui::Ok);
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    // The result is 0 after a cancelled wizard and after a refusal alike, so it cannot tell the
    // two apart. That the message really came up shows in the pending count.
    EXPECT_EQ(ElsterExport(t, id, 1), 0);
    t.commit();
    EXPECT_EQ(meldungen.pending(), 0);
}

} // namespace
