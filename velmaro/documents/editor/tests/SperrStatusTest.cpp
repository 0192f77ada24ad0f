// The issued-state lock of an invoice: the controls of a frame switched off and on, the
// release by an administrator only, and the state line by payment state and dunning level.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/documents/editor/uSperrStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace vorgang_test;

TEST(SperrStatus, ALockedFrameKeepsWhatWasOffBeforeOffWhenUnlocked)
{
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* strasse = new QLineEdit(&frame);
    auto* vorher = new QCheckBox(&frame);
    // Off before the lock is applied. This is the control the unlocking below must leave alone.
    vorher->setEnabled(false);
    auto* innen = new QGroupBox(&frame);
    auto* zahlungsstatus = new QComboBox(innen);
    auto* beschriftung = new QLabel(QStringLiteral("Zahlungsstatus:"), innen);
    for (QWidget* w : std::initializer_list<QWidget*> { strasse, vorher, innen })
        layout->addWidget(w);

    // Locking has to tell two kinds of disabled control apart. One that was off already gets
    // SchonGesperrt as its tag, while one switched off now keeps tag 0. After the unlocking,
    // strasse is on again and vorher is still off.
    sperrstatus::ControlsEnable(&frame, false);
    // In Qt a child of a disabled parent reports itself as disabled too. The checks on
    // zahlungsstatus and beschriftung therefore prove that they were switched themselves only
    // together with the next check, that innen is still enabled.
    for (QWidget* w : std::initializer_list<QWidget*> { strasse, vorher, zahlungsstatus, beschriftung })
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(innen->isEnabled()) << "containers stay, their controls are switched";
    EXPECT_EQ(ui::tag(vorher), sperrstatus::SchonGesperrt);
    EXPECT_EQ(ui::tag(strasse), 0);

    sperrstatus::ControlsEnable(&frame, true);
    for (QWidget* w : std::initializer_list<QWidget*> { strasse, zahlungsstatus, beschriftung })
        EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(vorher->isEnabled());

    // the line editor and the invoice position frame mark nothing
    auto* aus = new QLineEdit(&frame);
    aus->setEnabled(false);
    // With the third argument false, a control that was already off gets no mark: aus keeps tag 0
    // where vorher got SchonGesperrt.
    sperrstatus::ControlsEnable(&frame, false, false);
    EXPECT_EQ(ui::tag(aus), 0);
}

class SperrStatusTest : public KopfTest
{
protected:
    // The expected texts below are worked out from this row: dated 2 March 2026, 14 days to pay,
    // 119 gross, LOCKED and PAYSTATE both 10.
    QString vorlagenDaten() const override
    {
        return KopfTest::vorlagenDaten()
            + QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, LOCATION, LOCKED, PAYSTATE, "
                             "PAYDAYS, TOTALGROSS) values (7201, 7201, '2026-03-02', 501, 1, 10, 10, 14, 119)");
    }
    void SetUp() override
    {
        KopfTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be asked
        // for here before the engine is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        engine().IB_TransactionVorgang.start();
        bearbeiten(vaRechnung, engine().IBOQueryMOV_INVOICES, 7201);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp gave up early, so the engine may be missing
        // or the transaction not started. The rollback drops what a test posted to the invoice.
        if (engine_ && engine().IB_TransactionVorgang.started())
            engine().IB_TransactionVorgang.rollback();
        KopfTest::TearDown();
    }
    fb::Query& kopf() { return engine().IBOQueryMOV_INVOICES; }
    void setzen(const char* feld, const QVariant& wert) { kopf().fieldByName(QLatin1String(feld)).setValue(wert); }
};

TEST_F(SperrStatusTest, TheStateLineTellsIssueDueDateOpenAmountAndDunningLevel)
{
    struct Fall
    {
        const char* name;
        int gesperrt, status, tage;
        QDate heute;
        const char* links;
        QColor farbe;
    };
    const QDate tag(2026, 3, 2);
    // The due date is INVDATE plus PAYDAYS: 2 March plus 14 days is 16 March. On that day the
    // payment is still expected, in black; one day later the invoice is overdue, in red.
    const Fall faelle[] = {
        { "not issued", 0, 10, 14, tag, "Die Rechnung wurde noch nicht ausgegeben", Qt::black },
        { "due", 10, 10, 14, tag.addDays(14), "Die Zahlung wird zum 16.03.2026 erwartet", Qt::black },
        { "overdue", 10, 10, 14, tag.addDays(15), "Die Rechnung ist seit dem 16.03.2026 überfällig", Qt::red },
        { "at once", 10, 10, 0, tag.addDays(1), "Die Rechnung mit Zahlungsziel \"sofort\" wurde am 02.03.2026 erstellt",
            Qt::red },
        { "partly paid", 10, 20, 14, tag, "Noch offener Betrag: 79,00", Qt::red },
        { "paid", 10, 30, 14, tag, "bereits vollständig bezahlt", Qt::darkGreen },
        { "in review", 10, 40, 14, tag, "wird geprüft - Offener Betrag: 79,00", Qt::red },
        { "uncollectable", 10, 50, 14, tag, "uneinbringbar - Offener Betrag: 79,00", Qt::red },
        { "unknown state", 10, 60, 14, tag, "", Qt::black },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        setzen("LOCKED", f.gesperrt);
        setzen("PAYSTATE", f.status);
        setzen("PAYDAYS", f.tage);
        // The 40 is what has been paid so far: 119 less 40 gives the 79,00 in the rows that name
        // an open amount.
        const sperrstatus::Zustand z = sperrstatus::Rechnungszustand(kopf(), 40, f.heute, QStringLiteral("#,##0.00"));
        EXPECT_EQ(z.links, QString::fromUtf8(f.links));
        EXPECT_EQ(z.farbe, f.farbe);
        // No dunning date is set yet, so the level stays empty even for the overdue row.
        EXPECT_EQ(z.mahnstufe, QString());
    }
    // the highest dunning date set wins
    setzen("REMINDDATE1", QDateTime(QDate(2026, 4, 1), QTime()));
    // The number in the text is one below the number in the field name: REMINDDATE2 gives "1.
    // Mahnung".
    setzen("REMINDDATE2", QDateTime(QDate(2026, 4, 15), QTime()));
    EXPECT_EQ(sperrstatus::Rechnungszustand(kopf(), 0, tag, QStringLiteral("#,##0.00")).mahnstufe,
        QStringLiteral("1. Mahnung am 15.04.2026"));
}

TEST_F(SperrStatusTest, OnlyAnAdministratorReleasesAnIssuedInvoice)
{
    kopf().post();
    {
        // The script covers the refused call only; it is gone before the administrator's call,
        // which is made without one.
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Administrator"), ui::Ok);
        EXPECT_FALSE(sperrstatus::BearbeitungFreigeben(kopf(), 15));
    }
    EXPECT_EQ(kopf().fieldByName(QStringLiteral("LOCKED")).asInteger(), 10);
    EXPECT_TRUE(sperrstatus::BearbeitungFreigeben(kopf(), sperrstatus::Administratoren));
    EXPECT_EQ(kopf().fieldByName(QStringLiteral("LOCKED")).asInteger(), 0);
    // The release posts the record itself, so the caller gets it back in Browse with LOCKED at 0.
    EXPECT_EQ(kopf().state(), fb::DataSetState::Browse);
}
