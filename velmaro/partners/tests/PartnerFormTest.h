#pragma once
// The fixture of the customer and the supplier dialog tests: the database holds the partner rows
// of the test and the country "D" (from the fixture's template); SetUp logs in user 501 and lays
// out the postcode store; TearDown forgets the hooks a test installed.
#include "platform/fb/Statement.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/tests/EditorTestHilfen.h"
#include "velmaro/partners/tests/FormTestHilfen.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uPartnerDienste.h"

#include <QDir>

#include <functional>

namespace partner_test {

template<class Form> class PartnerFormTest : public PartnerTest
{
protected:
    // the insert statements of the partner rows the tests start from
    virtual QString partnerZeilen() const = 0;

    QString vorlagenDaten() const override
    {
        return PartnerTest::vorlagenDaten() + partnerZeilen()
            + QStringLiteral("insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (901, 'D', 'Deutschland');");
    }
    void SetUp() override
    {
        PartnerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AktuelleBenutzerID = 501;
        plzDatenAnlegen();
    }
    void TearDown() override
    {
        AktuelleBenutzerID = 0;
        KontaktAdresseOeffnenHook() = nullptr;
        PartnerDienste().DesktopKontaktAnlegen = nullptr;
        PartnerDienste().StammblattZeigen = nullptr;
        leser_.reset();
        PartnerTest::TearDown();
    }
    // the first value of select read through a second connection, "<null>" for none; the
    // connection is made at the first read and kept to the end of the test
    QString text(const QString& select) const
    {
        if (!leser_)
            leser_ = zweiteVerbindung();
        fb::Statement s(*leser_);
        s.setSql(select);
        s.execute();
        const QString t = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asString() : QStringLiteral("<null>");
        leser_->defaultTransaction().commit();
        return t;
    }
    // runs oeffnen, which shows the dialog formName, with fn working the dialog: oeffnen's result
    static int imDialog(
        const QString& formName, const std::function<int()>& oeffnen, const std::function<void(Form&)>& fn)
    {
        int ergebnis = 0;
        mitDialog<Form>(
            formName, [&] { ergebnis = oeffnen(); }, fn);
        return ergebnis;
    }
    // after a save under a new name: the documents folder alt has moved to neu, whose path
    // holds teil
    static void ordnerVerschoben(const QString& alt, const QString& neu, const QString& teil)
    {
        EXPECT_TRUE(neu.contains(teil)) << neu.toStdString();
        EXPECT_TRUE(QDir(neu).exists());
        EXPECT_FALSE(QDir(alt).exists());
    }
    // the text of the save test's balloon, empty while it shows no such message
    static QString balloonText(Form& f)
    {
        ui::BalloonHint* b = f.helpBalloon()->balloon();
        return b->header() == QStringLiteral("Dieses Feld ist nicht korrekt ausgefüllt!") ? b->text() : QString();
    }

private:
    mutable std::unique_ptr<fb::Connection> leser_;
};

} // namespace partner_test
