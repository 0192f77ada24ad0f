/*
 * Loads document templates, switches off faulty programs in them and runs bulk changes over the
 * templates of a category. The two replacement functions list the category folder, load each file
 * through Laden, change its components in memory and save it if something changed. Their nested
 * try blocks set how far an error reaches: the changes within one template, the remaining
 * templates, or the whole call. CheckTemplate works on a template already in memory and leaves
 * saving to its caller.
 */
#include "velmaro/output/uReportVorlagenLader.h"

#include "platform/report/Error.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace output {

namespace {

const QString kFeldSortierung = QString::fromLatin1(kParameterSortierfeld);

void information(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Information;
    r.text = text;
    ui::showMessage(r);
}

// The engine's own errors carry their text as a QString; other exceptions offer just the bytes of
// what(), read here in the local encoding.
QString fehlerText(const std::exception& e)
{
    if (const auto* r = dynamic_cast<const report::Error*>(&e))
        return r->text();
    return QString::fromLocal8Bit(e.what());
}

// the data components whose field a template step may change
bool istDatenKomponente(const report::Component& c)
{
    switch (c.kind()) {
    case report::ComponentKind::Text:
    case report::ComponentKind::Memo:
    case report::ComponentKind::RichText:
    case report::ComponentKind::Calc:
    case report::ComponentKind::Image:
        return true;
    default:
        return false;
    }
}

// the reports root of the settings file when the settings have not been read yet
void reportsWurzelSicherstellen()
{
    // Does nothing before the global objects exist, and does not replace a root that is already
    // set.
    if (!Global || !Global->Pfade || !Global->Pfade->Reports.isEmpty())
        return;
    // The root is kept with a closing slash: "D:/Vorlagen" becomes "D:/Vorlagen/".
    const QString v = ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, QStringLiteral("PathReports"));
    if (!v.isEmpty())
        Global->Pfade->Reports = v.endsWith(QLatin1Char('/')) ? v : v + QLatin1Char('/');
}

// the template files of a category folder in the file system's order
std::vector<VorlagenEintrag> vorlagenDesOrdners(TVorlagenKategorie k)
{
    // Has to run before the check below, which would otherwise reject a root that merely has not
    // been read yet.
    reportsWurzelSicherstellen();
    if (ReportsWurzel().isEmpty())
        throw report::Error(QStringLiteral("Der Ordner der Reportvorlagen ist nicht eingestellt."));
    return VorlagenListe(KategorieOrdner(k));
}

} // namespace

// --- the loader ----------------------------------------------------------------------------------

report::Template TReportVorlagenLader::Laden(
    const QString& datei, const QString& vorlagenNameInMeldung, bool stripBraces)
{
    report::Template t = report::Template::load(datei);
    // Loading can therefore write: as soon as one program is faulty, the file on disk is changed.
    // A template without faults is returned as read.
    const QStringList fehlerhaft = FehlerhafteProgrammeDeaktivieren(t, stripBraces);
    if (fehlerhaft.isEmpty())
        return t;
    const QString vorlage = vorlagenNameInMeldung.isEmpty() ? QString() : vorlagenNameInMeldung + QLatin1Char(' ');
    for (const QString& name : fehlerhaft)
        information(QStringLiteral("Das Programm ") + name + QStringLiteral(" des Reports ") + vorlage
            + QStringLiteral("ist fehlerhaft und wurde auskommentiert.\r\n"
                             "Entfernen Sie nach der Korrektur die geschweiften Klammern um es wieder zu aktivieren."));
    Speichern(t, datei);
    // Loaded afresh so that the caller works with the state now on disk.
    return report::Template::load(datei);
}

void TReportVorlagenLader::Speichern(const report::Template& t, const QString& datei)
{
    t.save(datei);
}

void TReportVorlagenLader::SortierfeldSetzen(report::Template& t)
{
    // Removed before the groups are looked at, so a template without groups ends up with no sort
    // field instead of an outdated one.
    t.removeParameter(kFeldSortierung);
    const std::vector<report::Group*> gruppen = t.groups();
    if (gruppen.empty())
        return;
    // The first group decides. Its field is taken over unchanged, except that "M_ID" becomes
    // "P_POSID".
    const QString feld = gruppen.front()->field;
    t.setParameter(kFeldSortierung, feld == QLatin1String("M_ID") ? QStringLiteral("P_POSID") : feld);
}

// Returns false only when the user declines to switch off a program; the sort field is then not
// set. Programs already confirmed stay switched off in the template in memory.
bool TReportVorlagenLader::CheckTemplate(report::Template& t)
{
    try {
        for (const auto& f : t.faultyPrograms()) {
            ui::MessageRequest r;
            r.icon = ui::Icon::Question;
            r.text = QStringLiteral("Das Programm ") + f.program->name()
                + QStringLiteral(
                    " des Reports ist fehlerhaft.\r\n\r\nSoll das fehlerhafte Programm deaktiviert werden?");
            r.buttons = ui::buttons(ui::Yes, ui::Cancel);
            if (ui::showMessage(r) != ui::Yes)
                return false;
            report::Template::disableProgram(*f.program, false);
        }
        SortierfeldSetzen(t);
    } catch (const std::exception& e) {
        ui::MessageRequest r;
        r.icon = ui::Icon::Error;
        r.text = QStringLiteral("CheckTemplate: ") + fehlerText(e);
        ui::showMessage(r);
    }
    return true;
}

bool KategorieAusOrdner(const QString& ordner, TVorlagenKategorie& k)
{
    bool ok = false;
    const int n = ordner.toInt(&ok);
    // The length test refuses "1" and "001", which would convert to a valid number, and "08" fails
    // the range. On refusal k keeps its old value.
    if (!ok || ordner.size() != 2 || n < 1 || n > 7)
        return false;
    // The cast relies on the enumerators being numbered like the folders, 1 to 7.
    k = static_cast<TVorlagenKategorie>(n);
    return true;
}

QString KategorieStandardVorlage(TVorlagenKategorie k)
{
    TStandardVorlage s = TStandardVorlage::Angebot;
    switch (k) {
    case TVorlagenKategorie::Angebote:
        s = TStandardVorlage::Angebot;
        break;
    case TVorlagenKategorie::Auftraege:
        s = TStandardVorlage::Auftrag;
        break;
    case TVorlagenKategorie::Lieferscheine:
        s = TStandardVorlage::Lieferschein;
        break;
    case TVorlagenKategorie::Rechnungen:
        s = TStandardVorlage::Rechnung;
        break;
    case TVorlagenKategorie::Mahnungen:
        s = TStandardVorlage::MahnungEinzeln;
        break;
    case TVorlagenKategorie::Briefe:
        s = TStandardVorlage::Brief;
        break;
    case TVorlagenKategorie::Bestellungen:
        s = TStandardVorlage::Bestellung;
        break;
    }
    // The client's own choice goes first; an empty name falls back to the shipped template.
    const QString name = StandardName(s);
    return name.isEmpty() ? GelieferterName(s) : name;
}

// --- field renaming ------------------------------------------------------------------------------

int ReportVorlagenFelderErsetzen(const QString& kategorie, const QStringList& alt, const QStringList& neu)
{
    // Old and new names are paired by index, so unequal lists are turned away before a file is
    // touched.
    if (alt.size() != neu.size()) {
        information(QStringLiteral("Die Anzahl der zu ersetzenden Felder stimmen nicht überein!"));
        return 255;
    }
    try {
        TVorlagenKategorie k;
        if (!KategorieAusOrdner(kategorie, k))
            throw report::Error(QStringLiteral("Unbekannte Vorlagenkategorie \"%1\".").arg(kategorie));
        // An unknown category or a folder that cannot be listed gives 255. An error in a single
        // template just ends the loop, and the result is still 1.
        for (const VorlagenEintrag& e : vorlagenDesOrdners(k)) {
            try {
                const QString datei = VorlagenDatei(k, e.wert);
                report::Template t = TReportVorlagenLader::Laden(datei, e.wert, false);
                int geaendert = 0;
                try {
                    for (report::Component* c : t.components()) {
                        if (!istDatenKomponente(*c) || c->field.isEmpty())
                            continue;
                        QString feld = c->field;
                        // The renames chain within one pass: with alt A, B and neu B, C a field A
                        // first becomes B and then C. The order of the lists therefore matters.
                        for (int i = 0; i < alt.size(); ++i)
                            if (feld == alt[i])
                                feld = neu[i];
                        // Compares the final name with the original one, so a chain that leads
                        // back to the start counts as no change.
                        if (feld != c->field) {
                            c->setAttr(QStringLiteral("field"), feld);
                            ++geaendert;
                        }
                    }
                } catch (const std::exception&) {
                    // what was changed so far is still written
                }
                if (geaendert > 0)
                    TReportVorlagenLader::Speichern(t, datei);
            } catch (const std::exception&) {
                // the remaining templates of the category keep their old names
                break;
            }
        }
    } catch (const std::exception&) {
        return 255;
    }
    return 1;
}

// --- letter memos to rich text -------------------------------------------------------------------

int ReportVorlagenBriefMemoDurchRTFErsetzen(const QString& datenfeld)
{
    const QString kopf = QStringLiteral("Bei dem Versuch eine Brief-Vorlage zu ändern, ist ein Fehler aufgetreten. ");
    // Remembers that the progress window was opened, so that it is updated and closed only in that
    // case.
    bool fortschritt = false;
    int ergebnis = 1;
    try {
        const TVorlagenKategorie k = TVorlagenKategorie::Briefe;
        const std::vector<VorlagenEintrag> liste = vorlagenDesOrdners(k);
        // Five templates run without the window; six open it with a maximum of 6.
        if (liste.size() > 5) {
            uFO_Statusanzeige01::Anzeigen(
                int(liste.size()), QStringLiteral("Briefvorlagen werden angepasst..."), false);
            fortschritt = true;
        }
        for (const VorlagenEintrag& e : liste) {
            try {
                const QString datei = VorlagenDatei(k, e.wert);
                report::Template t = TReportVorlagenLader::Laden(datei, e.wert, false);
                int ersetzt = 0;
                try {
                    // The component list is taken once, before the first replacement, and then
                    // walked from back to front. It is not fetched again while components change
                    // their kind.
                    const std::vector<report::Component*> alle = t.components();
                    for (auto it = alle.rbegin(); it != alle.rend(); ++it) {
                        report::Component& c = **it;
                        if (c.kind() != report::ComponentKind::Memo || c.field != datenfeld)
                            continue;
                        // the rich text takes the memo's place, size, stretch, visibility and binding
                        t.replaceKind(c, QStringLiteral("richtext"));
                        ++ersetzt;
                    }
                } catch (const std::exception& fehler) {
                    information(kopf + QStringLiteral("(") + datei + QStringLiteral(") \r\n") + fehlerText(fehler));
                }
                // Memos converted before an error in this template are still saved, since the
                // inner catch reports the error and carries on here.
                if (ersetzt > 0)
                    TReportVorlagenLader::Speichern(t, datei);
            } catch (const std::exception& fehler) {
                // A failure to load or save ends the run: later letter templates stay unchanged,
                // while those already written keep their rich text.
                information(kopf + QStringLiteral("\r\n") + fehlerText(fehler));
                break;
            }
            if (fortschritt)
                uFO_Statusanzeige01::Aktualisieren();
        }
    } catch (const std::exception& fehler) {
        information(kopf + QStringLiteral("\r\n") + fehlerText(fehler));
        ergebnis = 255;
    }
    // Stands after the outer catch, so the window also closes when the run ended early.
    if (fortschritt)
        uFO_Statusanzeige01::Schliessen();
    return ergebnis;
}

} // namespace output
