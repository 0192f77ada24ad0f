/*
 * Previews or prints the engine's open documents in a modal window built around a page view. The
 * Vorgangsdruck_ routines choose the document kind, its id and the print action and hand them to
 * drucken, which loads the document into the window and then either shows it or prints at once.
 * The page view comes from the factory held by SeitenansichtErzeugen, which has to be set
 * beforehand; without it the routines answer 255. VorgangsdruckEinrichten makes the routines
 * reachable for the engine, and the window keeps its geometry in an ini file between uses.
 */
#include "velmaro/documents/editor/uFormVorgangsdruck.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString Gruppe = QStringLiteral("FormVorgangsdruck/");
constexpr int Fehler = 255;

using Beleg = TSeitenansicht::Beleg;
using Druck = TSeitenansicht::Druck;

// Maps the two flags onto the four print actions. Without the printer dialog but with saving, for
// example, the result is VerstecktDrucken.
Druck druckaktion(bool dialog, bool speichern)
{
    if (dialog)
        return speichern ? Druck::Drucken : Druck::DruckenOhneSpeichern;
    return speichern ? Druck::VerstecktDrucken : Druck::VerstecktDruckenOhneSpeichern;
}

// what a print window answers
enum class Antwort {
    Immer, // 1 once the window was shown or its print action ran
    NurAusgegeben // 1 only when the document went out from it, else 0
};

// builds the document in the window and shows it, or prints it at once
int drucken(const QString& caption, Beleg beleg, int id, bool vorschau, Druck druck, Antwort antwort = Antwort::Immer)
{
    // A missing page view, a document that cannot be built and a standard exception from any step
    // all end in the same code, 255.
    try {
        // Declared outside the inner block so that the window outlives the wait cursor, which ends
        // before the preview opens or the printing starts.
        std::unique_ptr<TFormVorgangsdruck> form;
        {
            ui::WaitCursor warten;
            form = std::make_unique<TFormVorgangsdruck>(ui::mainWindow());
            if (!form->FrameSeitenansicht)
                return Fehler;
            form->setWindowTitle(caption);
            if (!form->FrameSeitenansicht->Anzeigen(
                    beleg, id, false, QStringLiteral("PREVIEW"), &DataModuleVorgaenge->IB_TransactionVorgang))
                return Fehler;
        }
        // In a preview druck is not used: the user prints from the window, so the callers' dialog
        // and speichern flags have no effect there.
        if (vorschau)
            ui::execModal(*form);
        else
            form->FrameSeitenansicht->DruckAusfuehren(druck);
        // An invoice preview closed without printing gives 1, a dunning preview closed the same
        // way gives 0.
        return antwort == Antwort::Immer || form->FrameSeitenansicht->Ausgegeben() ? 1 : 0;
    } catch (const std::exception&) {
        return Fehler;
    }
}

// The data module must exist before a print routine is called.
TDataModuleVorgaenge& e()
{
    return *DataModuleVorgaenge;
}

} // namespace

// The static inside the function is created on first use, so the factory can be set from another
// unit's start-up code whatever the order of initialization. The reference returned serves both
// for setting and for reading it.
std::function<TSeitenansicht*(QWidget* parent)>& SeitenansichtErzeugen()
{
    static std::function<TSeitenansicht*(QWidget*)> erzeugen;
    return erzeugen;
}
VELMARO_PLATZ_VERZEICHNEN(SeitenansichtErzeugen, bool(SeitenansichtErzeugen()))

TFormVorgangsdruck::TFormVorgangsdruck(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormVorgangsdruck"));
    setWindowTitle(QStringLiteral("Druckvorschau"));
    setMinimumSize(800, 556);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    // With no factory set, the frame stays null and the window is still built; drucken tests for
    // that. The factory's own result may be null as well, hence the second test.
    if (const auto& erzeugen = SeitenansichtErzeugen())
        FrameSeitenansicht = erzeugen(clientArea());
    if (FrameSeitenansicht) {
        FrameSeitenansicht->setObjectName(QStringLiteral("FrameSeitenansicht"));
        FrameSeitenansicht->BearbeitungZeigen(false);
        FrameSeitenansicht->TextvorlageZeigen(false);
        layout->addWidget(FrameSeitenansicht, 1);
    }
    ActionSchliessen = actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);
    resize(900, 650);
}

TFormVorgangsdruck::~TFormVorgangsdruck() = default;

// Without the global paths the folder is empty and the file name is relative to the current
// directory.
QString TFormVorgangsdruck::Einstellungsdatei()
{
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return QDir(ordner).filePath(QStringLiteral("FormVorgangsdruck.ini"));
}

void TFormVorgangsdruck::FormShow()
{
    // the stored position and size, when there are any; a damaged file is ignored
    if (!QFile::exists(Einstellungsdatei()))
        return;
    QSettings s(Einstellungsdatei(), QSettings::IniFormat);
    const QRect r = s.value(Gruppe + QStringLiteral("Geometrie")).toRect();
    // A missing or unreadable entry gives an empty rectangle, which fails this test like any size
    // below the minimum of 800 x 556. A stored 700 x 600 is dropped too, and the size set by the
    // constructor stays.
    if (r.width() >= minimumWidth() && r.height() >= minimumHeight())
        setGeometry(r);
    // Set after the geometry, so that leaving the maximized state returns to the stored size.
    if (s.value(Gruppe + QStringLiteral("Maximiert")).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormVorgangsdruck::FormClose(int result)
{
    (void)result;
    QSettings s(Einstellungsdatei(), QSettings::IniFormat);
    // For a maximized window geometry() would be the whole screen, so the size it returns to is
    // stored. The plain geometry is the fallback when there is no valid normal one.
    s.setValue(Gruppe + QStringLiteral("Geometrie"), normalGeometry().isValid() ? normalGeometry() : geometry());
    s.setValue(Gruppe + QStringLiteral("Maximiert"), isMaximized());
}

// Quotes and orders are both passed by AuftragID; only the Beleg value tells them apart.
int Vorgangsdruck_Angebot(bool vorschau, bool dialog, bool speichern)
{
    return drucken(QStringLiteral("Seitenansicht Angebot"), Beleg::Angebot, e().AuftragID, vorschau,
        druckaktion(dialog, speichern));
}

int Vorgangsdruck_Auftrag(bool vorschau, bool dialog, bool speichern)
{
    return drucken(QStringLiteral("Seitenansicht Auftrag"), Beleg::Auftrag, e().AuftragID, vorschau,
        druckaktion(dialog, speichern));
}

int Vorgangsdruck_Lieferschein(bool vorschau, bool dialog, bool speichern)
{
    return drucken(QStringLiteral("Seitenansicht Lieferschein"), Beleg::Lieferschein, e().LieferscheinID, vorschau,
        druckaktion(dialog, speichern));
}

int Vorgangsdruck_Rechnung(bool vorschau, bool dialog, bool speichern)
{
    return drucken(QStringLiteral("Seitenansicht Rechnung"), Beleg::Rechnung, e().RechnungID, vorschau,
        druckaktion(dialog, speichern));
}

// The id is the invoice's, although the window's title names a delivery note.
int Vorgangsdruck_RechnungAlsLieferschein(bool vorschau, bool dialog, bool speichern)
{
    return drucken(QStringLiteral("Seitenansicht Lieferschein"), Beleg::RechnungAlsLieferschein, e().RechnungID,
        vorschau, druckaktion(dialog, speichern));
}

// a dunning level is raised only with the letter that announces it: the letters' windows
// answer 0 when none went out (preview closed, print cancelled or refused)
int Vorgangsdruck_MahnungenOffeneRechnungen(bool vorschau)
{
    // There is no single document behind the letters, so the id is 0.
    return drucken(QStringLiteral("Seitenansicht Mahnung"), Beleg::MahnungenOffeneRechnungen, 0, vorschau,
        Druck::Drucken, Antwort::NurAusgegeben);
}

int Vorgangsdruck_MahnungenKundenKonten(bool vorschau)
{
    return drucken(QStringLiteral("Seitenansicht Mahnung"), Beleg::MahnungenKundenKonten, 0, vorschau, Druck::Drucken,
        Antwort::NurAusgegeben);
}

// There is no speichern flag: both actions are the ones druckaktion gives for saving.
int Vorgangsdruck_Bestellung(bool vorschau, bool dialog)
{
    return drucken(QStringLiteral("Seitenansicht Bestellung"), Beleg::Bestellung, e().BestellungID, vorschau,
        dialog ? Druck::Drucken : Druck::VerstecktDrucken);
}

// Has to run before the engine prints. A new print routine needs its assignment here too; running
// this again only sets the same routines once more.
void VorgangsdruckEinrichten()
{
    TVorgaengeDienste& d = VorgaengeDienste();
    d.Vorgangsdruck_Angebot = Vorgangsdruck_Angebot;
    d.Vorgangsdruck_Auftrag = Vorgangsdruck_Auftrag;
    d.Vorgangsdruck_Lieferschein = Vorgangsdruck_Lieferschein;
    d.Vorgangsdruck_Rechnung = Vorgangsdruck_Rechnung;
    d.Vorgangsdruck_RechnungAlsLieferschein = Vorgangsdruck_RechnungAlsLieferschein;
    d.Vorgangsdruck_MahnungenOffeneRechnungen = Vorgangsdruck_MahnungenOffeneRechnungen;
    d.Vorgangsdruck_MahnungenKundenKonten = Vorgangsdruck_MahnungenKundenKonten;
    d.Vorgangsdruck_Bestellung = Vorgangsdruck_Bestellung;
}
