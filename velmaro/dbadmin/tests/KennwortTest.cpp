// The administrator-password dialog, against the test server (which checks passwords).
#include "velmaro/dbadmin/tests/DbadminFixture.h"
#include "velmaro/dbadmin/uFormUpdateNeuesKennwort.h"

#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"

#include <QAction>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Takes the administrator password dialog through an empty, a wrong and the right password in one
// opening, then cancels a second one. NeuesPasswortEingeben works on the connection handed to it:
// success leaves it connected as SYSDBA, cancelling gives false. The test needs a configured
// server whose user is SYSDBA in any case of letters, otherwise it is skipped.
TEST(NeuesKennwort, FalschesKennwortBleibtImDialogRichtigesVerbindet)
{
    auto cfg = testing_support::serverConfig();
    if (!cfg || cfg->user.compare("SYSDBA", Qt::CaseInsensitive) != 0)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::ServerTestDatabase db(1, "kennwort.fdb");
    fb::Connection c;
    db.configure(c);
    // Starts from another user, so that the later check of userName shows that the call itself
    // switched the connection to SYSDBA.
    c.setUserName("PARVELIN");

    ui::test::MessageScript m;
    m.expect("Bitte geben Sie das Kennwort für den Benutzer 'SYSDBA' ein.", ui::Ok);
    ui::test::ModalScript dialoge;
    dialoge.on("FormUpdateNeuesKennwort", [&](QDialog& d) {
        auto* f = static_cast<dbadmin::TFormUpdateNeuesKennwort*>(&d);
        EXPECT_EQ(f->EditName->text(), "SYSDBA");
        EXPECT_TRUE(f->EditName->isReadOnly());
        f->ActionOK->trigger(); // empty: nothing happens
        EXPECT_EQ(f->result(), 0);
        // A prefix before the real password gives a wrong one whatever the configuration holds.
        f->EditPassword->setText("falsch-" + cfg->password);
        f->ActionOK->trigger(); // refused: the message, the dialog stays
        EXPECT_EQ(f->result(), 0);
        f->EditPassword->setText(cfg->password);
        f->ActionOK->trigger();
    });
    EXPECT_TRUE(dbadmin::NeuesPasswortEingeben(c));
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(c.userName(), "SYSDBA");
    EXPECT_EQ(m.shown()[0].caption, "Falsche Kennwort...");
    // Closed again so that the cancelled run does not start from the login just made.
    c.disconnect();

    ui::test::ModalScript abbruch;
    abbruch.on("FormUpdateNeuesKennwort",
        [](QDialog& d) { static_cast<dbadmin::TFormUpdateNeuesKennwort&>(d).ActionAbbrechen->trigger(); });
    EXPECT_FALSE(dbadmin::NeuesPasswortEingeben(c));
}

} // namespace
