/*
 * Turns document categories, template names and the client number into paths below the reports
 * root and the master root, and works on the template files found there. The roots come from the
 * global settings object and the client number from the current database; both are read again on
 * every call. Names have the form "base.NN": the list, caption and rename routines split them at
 * the first point. Lookups go through VorhandeneDatei, which ignores the case of the file name, so
 * a path built here may come back in the spelling on disk. Default templates are chosen in two
 * steps, from print kind to default template and from there to category and option value.
 */
#include "velmaro/output/uVorlagenAblage.h"

#include "platform/report/model/Template.h"
#include "platform/rtl/FileReplace.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace output {

namespace {

// An empty folder stays empty, because a separator added to it would make "/", the root of the
// file system. "Reports" becomes "Reports/", and "Reports/" is left as it is.
QString mitTrenner(QString ordner)
{
    if (!ordner.isEmpty() && !ordner.endsWith(QLatin1Char('/')))
        ordner += QLatin1Char('/');
    return ordner;
}

// the German captions of the new-template dialog for the numbers 1 to 10
const char* const kDialogSprachen[] = { "deutsch", "englisch", "französisch", "portugiesisch", "spanisch Europa",
    "dänisch", "niederländisch", "schwedisch", "spanisch Südamerika", "italienisch" };

// the list captions of the numbers 1 to 7 per interface language 1 to 5
const char* const kListenSprachen[5][7] = {
    { "deutsch", "englisch", "französisch", "portugiesisch", "spanisch", "dänisch", "niederländisch" },
    { "german", "english", "french", "portuguese", "spanish", "danish", "dutch" },
    { "allemand", "anglais", "francais", "portugais", "espagnol", "danois", "hollandais" },
    { "Alemão", "Inglês", "Francês", "Portugués", "Espanhol", "Dinamarquês", "Holandês" },
    { "Alemán", "Inglés", "Francés", "Portugués", "Espanhol", "Dinamarqués", "Holandés" },
};

// Reads the part after the point as a decimal number: "Brief.08" gives 8. A name without a point,
// or with other text after it as in "Brief.alt.01", gives 0, for which both caption functions
// return nothing.
int sprachZahl(const QString& vorlagenName)
{
    bool ok = false;
    const int n = SprachNummer(vorlagenName).toInt(&ok);
    return ok ? n : 0;
}

// The entry's value keeps the language number and its text replaces it by the caption: "Brief
// Standard.02.rtm" becomes the value "Brief Standard.02" and, in German, the text "Brief Standard
// (englisch)". Numbers without a caption can make two texts alike, so an entry has to be
// identified by its value. A missing folder gives an empty list, not an error.
std::vector<VorlagenEintrag> liste(const QString& ordner, const std::function<QString(int)>& beschriftung)
{
    std::vector<VorlagenEintrag> out;
    QDir dir(ordner);
    if (!dir.exists())
        return out;
    // the file system's order, as the selection boxes have always shown it; "rtm" and
    // "RTM" both count
    for (const QString& datei : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        // A file called just ".rtm" would leave an empty template name, hence the test for more
        // than four characters.
        if (!datei.endsWith(QLatin1String(".rtm"), Qt::CaseInsensitive) || datei.size() <= 4)
            continue;
        const QString name = datei.left(datei.size() - 4);
        out.push_back({ name, Basisname(name) + beschriftung(sprachZahl(name)) });
    }
    return out;
}

// Used by VorlageWiederherstellen alone; copying, renaming and deleting report a failure through
// their return value and leave the message to the caller.
void fehler(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QStringLiteral("Fehler...");
    r.text = text;
    ui::showMessage(r);
}

} // namespace

// --- categories ----------------------------------------------------------------------------------

QString KategorieOrdnerName(TVorlagenKategorie k)
{
    // The enumerator's number is the folder name, so Rechnungen = 4 gives "04". Reordering the
    // enumerators would send each moved category to another folder.
    return QStringLiteral("%1").arg(static_cast<int>(k), 2, 10, QLatin1Char('0'));
}

// Nine defaults share seven folders: invoices with credit notes, and both kinds of dunning letter.
// The return after the switch is reached just for a number that is no enumerator.
TVorlagenKategorie KategorieVon(TStandardVorlage s)
{
    switch (s) {
    case TStandardVorlage::Angebot:
        return TVorlagenKategorie::Angebote;
    case TStandardVorlage::Auftrag:
        return TVorlagenKategorie::Auftraege;
    case TStandardVorlage::Lieferschein:
        return TVorlagenKategorie::Lieferscheine;
    case TStandardVorlage::Rechnung:
    case TStandardVorlage::Gutschrift:
        return TVorlagenKategorie::Rechnungen;
    case TStandardVorlage::MahnungEinzeln:
    case TStandardVorlage::MahnungKundenkonten:
        return TVorlagenKategorie::Mahnungen;
    case TStandardVorlage::Brief:
        return TVorlagenKategorie::Briefe;
    case TStandardVorlage::Bestellung:
        return TVorlagenKategorie::Bestellungen;
    }
    return TVorlagenKategorie::Angebote;
}

// Fixed names that do not depend on the client's options, unlike those of StandardName.
QString GelieferterName(TStandardVorlage s)
{
    switch (s) {
    case TStandardVorlage::Angebot:
        return QStringLiteral("Angebot Standard.01");
    case TStandardVorlage::Auftrag:
        return QStringLiteral("Auftragsbestätigung Standard.01");
    case TStandardVorlage::Lieferschein:
        return QStringLiteral("Lieferschein Standard.01");
    case TStandardVorlage::Rechnung:
        return QStringLiteral("Rechnung Standard.01");
    case TStandardVorlage::Gutschrift:
        return QStringLiteral("Gutschrift Standard.01");
    case TStandardVorlage::MahnungEinzeln:
        return QStringLiteral("Mahnung einzeln Standard.01");
    case TStandardVorlage::MahnungKundenkonten:
        return QStringLiteral("Mahnung Kundenkonten Standard.01");
    case TStandardVorlage::Brief:
        return QStringLiteral("Brief Standard.01");
    case TStandardVorlage::Bestellung:
        return QStringLiteral("Bestellung Standard.01");
    }
    return {};
}

// Also empty while the settings object or its template options do not exist yet, so an empty
// result does not prove that the option itself is empty.
QString StandardName(TStandardVorlage s)
{
    if (!Global || !Global->Reportvorlagen)
        return {};
    const TReportvorlagen& r = *Global->Reportvorlagen;
    switch (s) {
    case TStandardVorlage::Angebot:
        return r.StandardVorlageAngebote;
    case TStandardVorlage::Auftrag:
        return r.StandardVorlageAuftraege;
    case TStandardVorlage::Lieferschein:
        return r.StandardVorlageLieferscheine;
    case TStandardVorlage::Rechnung:
        return r.StandardVorlageRechnungen;
    case TStandardVorlage::Gutschrift:
        return r.StandardVorlageGutschriften;
    case TStandardVorlage::MahnungEinzeln:
        return r.StandardVorlageMahnungenEinzeln;
    case TStandardVorlage::MahnungKundenkonten:
        return r.StandardVorlageMahnungenKundenkonten;
    case TStandardVorlage::Brief:
        return r.StandardVorlageBriefe;
    case TStandardVorlage::Bestellung:
        return r.StandardVorlageBestellungen;
    }
    return {};
}

// --- names ---------------------------------------------------------------------------------------

QString Basisname(const QString& vorlagenName)
{
    // The first point counts, not the last: "Brief.alt.01" gives "Brief". A name without a point
    // is its own base name.
    const qsizetype p = vorlagenName.indexOf(QLatin1Char('.'));
    return p < 0 ? vorlagenName : vorlagenName.left(p);
}

QString SprachNummer(const QString& vorlagenName)
{
    const qsizetype p = vorlagenName.indexOf(QLatin1Char('.'));
    return p < 0 ? QString() : vorlagenName.mid(p + 1);
}

// Pads to two digits, so 3 gives "Brief.03". The number is filled in before the base name is
// joined to it, so a "%1" inside the base name stays untouched. The range of the number is not
// checked.
QString VorlagenName(const QString& basisname, int sprache)
{
    return basisname + QStringLiteral(".%1").arg(sprache, 2, 10, QLatin1Char('0'));
}

// The outer loop runs over the forbidden characters, so their order decides and not the position
// in the name: "a.b/c" returns "/". The point is forbidden because Basisname and SprachNummer
// split at the first one. An empty name passes; VorlageUmbenennen tests for that itself.
QString CheckReportName(const QString& name)
{
    static const QString verboten = QStringLiteral("\\/:*?\"<>|.");
    for (const QChar c : verboten)
        if (name.contains(c))
            return QString(c);
    // a control character would make a name nobody can type or see
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString(c);
    return {};
}

QString SprachBeschriftung(int sprache, int oberflaechenSprache)
{
    // The limits are those of kListenSprachen and keep both indexes inside the table. Numbers 8 to
    // 10 have no list caption. Language 2 in interface language 3 reads row 2, column 1 and gives
    // " (anglais)".
    if (oberflaechenSprache < 1 || oberflaechenSprache > 5 || sprache < 1 || sprache > 7)
        return {};
    return QStringLiteral(" (") + QString::fromUtf8(kListenSprachen[oberflaechenSprache - 1][sprache - 1])
        + QLatin1Char(')');
}

// Covers more numbers than SprachBeschriftung and words some differently: 5 is " (spanisch
// Europa)" here and " (spanisch)" in the German lists.
QString DialogSprachBeschriftung(int sprache)
{
    if (sprache < 1 || sprache > 10)
        return {};
    return QStringLiteral(" (") + QString::fromUtf8(kDialogSprachen[sprache - 1]) + QLatin1Char(')');
}

// --- paths ---------------------------------------------------------------------------------------

QString ReportsWurzel()
{
    return Global && Global->Pfade ? mitTrenner(Global->Pfade->Reports) : QString();
}

QString MasterWurzel()
{
    // An empty setting falls back to the folder beside the program, whereas ReportsWurzel has no
    // fallback and returns an empty string.
    if (Global && Global->Pfade && !Global->Pfade->Templates.isEmpty())
        return mitTrenner(Global->Pfade->Templates);
    return ProgrammOrdner() + QStringLiteral("Templates/");
}

QString MandantOrdner()
{
    // Not padded, unlike the category folders: client 3 with invoices gives "3/04/".
    return QString::number(AktuelleDatenbankNummer);
}

QString KategorieOrdner(TVorlagenKategorie k)
{
    return ReportsWurzel() + MandantOrdner() + QLatin1Char('/') + KategorieOrdnerName(k) + QLatin1Char('/');
}

QString VorlagenDatei(TVorlagenKategorie k, const QString& vorlagenName)
{
    // For an existing "x.RTM" this is the path of that file, so writing to it replaces the file
    // instead of adding "x.rtm" beside it where the file system tells the two apart.
    return DateiOhneGrossKlein(KategorieOrdner(k) + vorlagenName + QStringLiteral(".rtm"));
}

QString MasterDatei(TVorlagenKategorie k, const QString& vorlagenName)
{
    return DateiOhneGrossKlein(MasterWurzel() + MandantOrdner() + QLatin1Char('/') + KategorieOrdnerName(k)
        + QLatin1Char('/') + vorlagenName + QStringLiteral(".rtm"));
}

QString ListenOrdner(int listenNummer)
{
    return ReportsWurzel() + MandantOrdner() + QStringLiteral("/Lists/")
        + QStringLiteral("%1").arg(listenNummer, 2, 10, QLatin1Char('0')) + QLatin1Char('/');
}

QString LayoutOrdner()
{
    return ReportsWurzel() + MandantOrdner() + QStringLiteral("/Layout/");
}

QString LayoutDatei(int art)
{
    // The number is not padded here, so 2 gives "Layout2.RTM", while ListenOrdner pads to two
    // digits.
    return DateiOhneGrossKlein(LayoutOrdner() + QStringLiteral("Layout%1.RTM").arg(art));
}

QString BriefkopfBildDatei()
{
    return DateiOhneGrossKlein(LayoutOrdner() + QStringLiteral("LayoutEMF.svg"));
}

QString BriefkopfDefinitionDatei()
{
    return DateiOhneGrossKlein(LayoutOrdner() + QStringLiteral("LayoutEMF.def"));
}

// The exact spelling wins; after that the first match in the folder's own order is taken. The
// folder part of the path is not searched in other spellings.
QString VorhandeneDatei(const QString& datei)
{
    const QFileInfo fi(datei);
    if (fi.exists())
        return datei;
    const QDir dir = fi.dir();
    if (!dir.exists())
        return {};
    const QString name = fi.fileName();
    for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return {};
}

// Meant for a path that may still have to be created: it returns the given path where
// VorhandeneDatei would return an empty string, so the result says nothing about whether the file
// exists.
QString DateiOhneGrossKlein(const QString& datei)
{
    const QString da = VorhandeneDatei(datei);
    return da.isEmpty() ? datei : da;
}

// --- lists and resolution ------------------------------------------------------------------------

std::vector<VorlagenEintrag> VorlagenListe(const QString& ordner)
{
    // Asked once and captured by value, so all entries of one list are captioned in the same
    // language.
    const int oberflaeche = OberflaechenSprachNummer();
    return liste(ordner, [oberflaeche](int s) { return SprachBeschriftung(s, oberflaeche); });
}

std::vector<VorlagenEintrag> BasisVorlagenListe(const QString& ordner)
{
    return liste(ordner, DialogSprachBeschriftung);
}

int EintragIndex(const std::vector<VorlagenEintrag>& liste, const QString& vorlagenName)
{
    // Compares the value and not the caption, and upper and lower case count as different.
    for (std::size_t i = 0; i < liste.size(); ++i)
        if (liste[i].wert == vorlagenName)
            return static_cast<int>(i);
    return -1;
}

TVorlagenKategorie KategorieVon(TDruckArt art)
{
    // The total is left at 0 here, which does no harm: invoice and credit note lead to the same
    // category.
    return KategorieVon(StandardVorlageVon(art));
}

TStandardVorlage StandardVorlageVon(TDruckArt art, double totalGross)
{
    switch (art) {
    case TDruckArt::Angebot:
        return TStandardVorlage::Angebot;
    case TDruckArt::Auftrag:
        return TStandardVorlage::Auftrag;
    case TDruckArt::Lieferschein:
    case TDruckArt::LieferscheinAusRechnung:
        return TStandardVorlage::Lieferschein;
    case TDruckArt::Rechnung:
        // A gross total of -119.00 selects the credit note's default, while 0 still counts as an
        // invoice.
        return totalGross < 0 ? TStandardVorlage::Gutschrift : TStandardVorlage::Rechnung;
    case TDruckArt::MahnungEinzeln:
        return TStandardVorlage::MahnungEinzeln;
    case TDruckArt::MahnungKundenkonten:
        return TStandardVorlage::MahnungKundenkonten;
    case TDruckArt::Brief:
        return TStandardVorlage::Brief;
    case TDruckArt::Bestellung:
        return TStandardVorlage::Bestellung;
    }
    return TStandardVorlage::Angebot;
}

QString VorlageEinesDokuments(TVorlagenKategorie k, const QString& gespeichert, const QString& standard)
{
    // a stored name whose file was deleted or renamed is passed over silently
    if (!gespeichert.isEmpty() && !VorhandeneDatei(KategorieOrdner(k) + gespeichert + QStringLiteral(".rtm")).isEmpty())
        return gespeichert;
    // The default is handed back without a check for its file, and it may be empty.
    return standard;
}

// The sign of the total affects just the default. A stored name whose file exists wins for a
// negative invoice too, since both defaults lie in the same category.
QString VorlageEinesDokuments(TDruckArt art, const QString& lastPrintTemplate, double totalGross)
{
    const TStandardVorlage s = StandardVorlageVon(art, totalGross);
    const QString standard = StandardName(s);
    switch (art) {
    case TDruckArt::LieferscheinAusRechnung:
    case TDruckArt::MahnungEinzeln:
    case TDruckArt::MahnungKundenkonten:
        return standard;
    default:
        return VorlageEinesDokuments(KategorieVon(s), lastPrintTemplate, standard);
    }
}

// --- file operations -----------------------------------------------------------------------------

bool VorlageWiederherstellen(TVorlagenKategorie k, const QString& vorlagenName)
{
    // Without a master copy the file name is empty, which the next test catches before anything is
    // opened.
    QFile master(VorhandeneDatei(MasterDatei(k, vorlagenName)));
    if (master.fileName().isEmpty() || !master.open(QIODevice::ReadOnly)) {
        fehler(QStringLiteral("Die Original-Vorlage fehlt oder ist beschädigt."));
        return false;
    }
    const QByteArray daten = master.readAll();
    // readAll does not report a failure itself, it may simply return less data, so the error state
    // is asked first. The order matters: after a read error the user's template is not touched.
    if (master.error() != QFileDevice::NoError || !rtl::replaceFileContent(VorlagenDatei(k, vorlagenName), daten)) {
        fehler(QStringLiteral("Die ausgewählte Vorlage konnte nicht wieder hergestellt werden."));
        return false;
    }
    return true;
}

bool VorlageKopieren(const QString& quelle, const QString& ziel)
{
    QFile q(VorhandeneDatei(quelle));
    if (q.fileName().isEmpty() || !q.open(QIODevice::ReadOnly))
        return false;
    const QByteArray daten = q.readAll();
    // The target counts as present in another spelling too, so "x.RTM" blocks a copy to "x.rtm".
    if (q.error() != QFileDevice::NoError || !VorhandeneDatei(ziel).isEmpty())
        return false;
    return rtl::replaceFileContent(ziel, daten);
}

TUmbenennen VorlageUmbenennen(TVorlagenKategorie k, const QString& vorlagenName, const QString& neuerBasisname)
{
    // Trimming serves the test alone; blanks around an otherwise valid name are kept in the new
    // file name.
    if (neuerBasisname.trimmed().isEmpty())
        return TUmbenennen::NameLeer;
    if (!CheckReportName(neuerBasisname).isEmpty())
        return TUmbenennen::UngueltigesZeichen;
    const QString alt = VorhandeneDatei(KategorieOrdner(k) + vorlagenName + QStringLiteral(".rtm"));
    if (alt.isEmpty())
        return TUmbenennen::Fehlt;
    // Just the base name changes: "Brief.02" renamed to "Neu" becomes "Neu.02".
    const QString neuerName = neuerBasisname + QLatin1Char('.') + SprachNummer(vorlagenName);
    const QString neu = KategorieOrdner(k) + neuerName + QStringLiteral(".rtm");
    // a new spelling of the same name is no clash
    const QString vorhanden = VorhandeneDatei(neu);
    // Changing "brief" to "Brief" makes the lookup find the old file itself, so the two paths have
    // to be compared before the name is refused.
    if (!vorhanden.isEmpty() && QFileInfo(vorhanden) != QFileInfo(alt))
        return TUmbenennen::Vorhanden;
    return QFile::rename(alt, neu) ? TUmbenennen::Ok : TUmbenennen::Fehler;
}

bool VorlageLoeschen(TVorlagenKategorie k, const QString& vorlagenName)
{
    // Finds the file in another spelling as well. A missing file and a failed removal both give
    // false, so the caller cannot tell them apart.
    const QString datei = VorhandeneDatei(KategorieOrdner(k) + vorlagenName + QStringLiteral(".rtm"));
    return !datei.isEmpty() && QFile::remove(datei);
}

// --- conventions inside a template ---------------------------------------------------------------

QString Sortierfeld(const report::Template& t)
{
    const QString name = QString::fromLatin1(kParameterSortierfeld);
    // A parameter that is present but empty is treated like a missing one.
    const QString feld = t.hasParameter(name) ? t.parameter(name) : QString();
    return feld.isEmpty() ? QStringLiteral("P_POSID") : feld;
}

bool IstEigeneVorlage(const report::Template& t)
{
    const report::Band* b = t.firstBand();
    // A template without bands counts as not the user's own, and AlsEigeneVorlageMarkieren leaves
    // such a template unmarked.
    return b && b->tagValue == 1;
}

void AlsEigeneVorlageMarkieren(report::Template& t)
{
    if (report::Band* b = t.firstBand())
        b->setAttr(QStringLiteral("tag"), QStringLiteral("1"));
}

QStringList FehlerhafteProgrammeDeaktivieren(report::Template& t, bool stripBracesFirst)
{
    QStringList namen;
    // The names come back in the order in which the template reports its faulty programs. Saving
    // the changed template is left to the caller.
    for (const auto& f : t.faultyPrograms()) {
        namen << f.program->name();
        report::Template::disableProgram(*f.program, stripBracesFirst);
    }
    return namen;
}

} // namespace output
