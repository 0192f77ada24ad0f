// The assembled program: every slot that a subsystem declares for a later one is filled once
// the program is put together as main() does it.
#include "velmaro/app/uProgrammZusammenbau.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// "Struct.Slot" of every empty slot that its declaration does not allow to be empty
QStringList leerePlaetze()
{
    QStringList leer;
    for (const dienste::Eintrag& e : dienste::Verzeichnis())
        for (const dienste::Platz& p : e.plaetze())
            if (!p.gefuellt && !e.leerErlaubt.count(p.name))
                leer << e.name + QLatin1Char('.') + p.name;
    return leer;
}

} // namespace

TEST(ZusammenbauTest, EverySlotIsFilledOnceTheProgramIsAssembled)
{
    // before the assembly the register lists the slots, and they are empty
    const QStringList vorher = leerePlaetze();
    ASSERT_GT(vorher.size(), 100) << "the register does not see the slots of the subsystems";
    EXPECT_TRUE(vorher.contains(QStringLiteral("VorgangsMaskenDienste.KundenAnlegen")));

    ProgrammZusammensetzen();

    const QStringList leer = leerePlaetze();
    EXPECT_TRUE(leer.isEmpty()) << leer.size() << " empty slots:\n" << leer.join(QLatin1Char('\n')).toStdString();

    // and every frame of the main window has its subsystem's routines
    QStringList ohne;
    for (int nummer : FrameWechselDeaktivierReihenfolge()) {
        const TFrameEintrag* e = FrameEintrag(nummer);
        if (!e || !e->Aktivieren || !e->Deaktivieren)
            ohne << QString::number(nummer);
    }
    EXPECT_TRUE(ohne.isEmpty()) << "frames without routines: " << ohne.join(QStringLiteral(", ")).toStdString();
}

// The names come from the declarations with either compiler; the hooks of the chart of
// accounts and of the two article pickers are among them.
TEST(ZusammenbauTest, TheRegisterNamesTheSlotsAsDeclared)
{
    QStringList alle, unbenannt;
    for (const dienste::Eintrag& e : dienste::Verzeichnis())
        for (const dienste::Platz& p : e.plaetze()) {
            alle << e.name + QLatin1Char('.') + p.name;
            if (p.name.isEmpty() || p.name.startsWith(QLatin1Char('#')))
                unbenannt << alle.last();
        }
    EXPECT_GT(alle.size(), 100);
    EXPECT_TRUE(unbenannt.isEmpty()) << unbenannt.join(QLatin1Char('\n')).toStdString();
    for (const char* platz :
        { "KontenplanDienste.KontenplanAnzeigen", "KontenplanDienste.BuchungsjahrWechseln", "ArtikelNeu.ArtikelNeu",
            "ArtikelFormularDienst.ArtikelFormularDienst", "VorgangsMaskenDienste.KundenAnlegen" })
        EXPECT_TRUE(alle.contains(QString::fromLatin1(platz))) << platz;
}
