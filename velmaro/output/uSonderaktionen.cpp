/*
 * Offers special actions to report scripts: printing a parcel slip, printing labels and looking up
 * an article property. SonderaktionenRegistrieren puts the functions into the script registry; a
 * script's call then reaches SonderaktionStarten, which picks the action by name. Both print
 * actions work on the document held by DataModuleVorgaenge and return false when there is none or
 * its kind does not fit. Parcel slips go to a service set from outside, labels to a separate
 * program fed through a file.
 */
#include "velmaro/output/uSonderaktionen.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/report/script/FunctionRegistry.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uAnwendungStarten.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace output {

namespace {

const QString kSonderaktionStarten = QStringLiteral("SonderaktionStarten");
const QString kHoleArtikelMerkmal = QStringLiteral("HoleArtikelMerkmal");

// The pointers are tested in order, so the answer is false, not a crash, while the global objects
// are not yet set up.
bool artikelMerkmaleAn()
{
    return Global && Global->Anwendungsparameter && Global->Anwendungsparameter->ArtikelMerkmale();
}

QString kurzname()
{
    return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameKurz : QString();
}

QString programmDatei(const QString& name)
{
    return QDir(TPfade::GetFrontendPath()).filePath(name);
}

bool paketschein()
{
    TDataModuleVorgaenge* dm = DataModuleVorgaenge;
    if (!dm)
        return false;
    int art = 0, id = 0;
    // Turns the kind of document into the number and record id the service expects; offers and
    // orders share art 1 and AuftragID. Any other kind ends with false before the service is
    // asked.
    switch (dm->Vorgangsart) {
    case vaAngebot:
    case vaAuftrag:
        art = 1;
        id = dm->AuftragID;
        break;
    case vaLieferschein:
        art = 3;
        id = dm->LieferscheinID;
        break;
    case vaRechnung:
        art = 4;
        id = dm->RechnungID;
        break;
    case vaBrief:
        art = 6;
        id = dm->BriefID;
        break;
    default:
        return false;
    }
    const auto& druck = PaketscheinDruckDienst();
    // An empty service gives false; otherwise only a result above 0 counts as success. The service
    // works in the document's own transaction.
    return druck && druck(&dm->IB_TransactionVorgang, art, id) > 0;
}

// a value of the report record as the label printer gets it
QString alsText(const QVariant& v)
{
    // Doubles are written by rtl::FloatToStr, because QVariant's own toString does not follow a
    // local number format.
    if (v.typeId() == QMetaType::Double)
        return rtl::FloatToStr(v.toDouble());
    return v.toString();
}

// replaces, ignoring case, every occurrence of the field's name in the line by its value
void feldEinsetzen(QString& zeile, const QString& name, const memtable::Table& satz)
{
    // The whole trimmed name must be a column; otherwise the line stays as it is. With M_TEXT1
    // holding "Hallo", the line "A;M_TEXT1" becomes "A;Hallo".
    const int feld = satz.fieldIndex(name.trimmed());
    if (feld < 0 || name.trimmed().isEmpty())
        return;
    zeile.replace(name.trimmed(), alsText(satz.value(feld)), Qt::CaseInsensitive);
}

bool etiketten()
{
    TDataModuleVorgaenge* dm = DataModuleVorgaenge;
    if (!dm
        || !(dm->Vorgangsart == vaAngebot || dm->Vorgangsart == vaAuftrag || dm->Vorgangsart == vaLieferschein
            || dm->Vorgangsart == vaRechnung))
        return false;
    const QString vorlage = programmDatei(kEtikettVorlage);
    const QString programm = programmDatei(kEtikettenDrucken);
    // Both files are needed before the first row is touched: the template must exist and the
    // program must be executable.
    if (!QFileInfo::exists(vorlage) || !QFileInfo(programm).isExecutable()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Dateien..."),
            QStringLiteral("Die Datei ") + kEtikettVorlage + QStringLiteral(" und/oder ") + kEtikettenDrucken
                + QStringLiteral(" wurden nicht im Anwendungsverreichnis gefunden!\r\n\r\nWenden Sie sich an Ihren ")
                + kurzname() + QStringLiteral(" - Partner!\r\num nähere Informationen zu erhalten.") });
        return false;
    }
    memtable::Table& satz = dm->dxMemDataReport;
    // one label a row of the record (one row a printed document line)
    for (satz.first(); !satz.eof(); satz.next()) {
        // The template is read anew for each row, because the replacements below overwrite the
        // field names in the lines.
        QFile f(vorlage);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray inhalt = f.readAll();
        // Remembers the template's line ending, since the lines are handled without it and get it
        // back when written.
        const bool crlf = inhalt.contains("\r\n");
        QStringList zeilen = rtl::fromCp1252(inhalt).split(QLatin1Char('\n'));
        // A file ending in a line break yields one empty last piece; without removing it the
        // last-line rule below would meet that piece.
        if (!zeilen.isEmpty() && zeilen.last().isEmpty())
            zeilen.removeLast();
        for (QString& z : zeilen)
            if (z.endsWith(QLatin1Char('\r')))
                z.chop(1);
        const qsizetype n = zeilen.size();
        // Covers the lines between the first and the last: with n = 5 the indexes 1, 2 and 3. The
        // field name is what follows the first semicolon.
        for (qsizetype i = 1; i + 1 < n; ++i) {
            const qsizetype semikolon = zeilen[i].indexOf(QLatin1Char(';'));
            if (semikolon >= 0)
                feldEinsetzen(zeilen[i], zeilen[i].mid(semikolon + 1), satz);
        }
        // The last line has its own form, with the field name after the first blank. A single-line
        // template is left unchanged.
        if (n >= 2) {
            const qsizetype blank = zeilen[n - 1].indexOf(QLatin1Char(' '));
            if (blank >= 0)
                feldEinsetzen(zeilen[n - 1], zeilen[n - 1].mid(blank + 1), satz);
        }
        const QString ende = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        // Every row writes to the same file name, so the program must have finished before the
        // next row replaces the content.
        if (!rtl::replaceFileContent(programmDatei(kEtikettDatei), rtl::toCp1252(zeilen.join(ende) + ende)))
            return false;
        // started by its path, never through a shell, and waited for
        StarteAnwendungUndWarte(programm, {}, TPfade::GetFrontendPath());
    }
    // Puts the table back on its first row after the full pass. An empty table prints nothing and
    // still returns true.
    satz.first();
    return true;
}

} // namespace

std::function<int(fb::Transaction*, int, int)>& PaketscheinDruckDienst()
{
    // Empty until a provider assigns to the returned reference; paketschein() then returns false.
    static std::function<int(fb::Transaction*, int, int)> dienst;
    return dienst;
}
VELMARO_PLATZ_VERZEICHNEN(PaketscheinDruckDienst, bool(PaketscheinDruckDienst()))

bool SonderaktionStarten(const QString& aktionsname)
{
    // Upper case makes the comparison ignore case; the message below still shows the name as the
    // script wrote it.
    const QString name = aktionsname.toUpper();
    if (name == QLatin1String("PAKETSCHEINDRUCKEN"))
        return paketschein();
    if (name == QLatin1String("ETIKETTENDRUCKEN"))
        return etiketten();
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Sonderaktion..."),
        QStringLiteral("Die Sonderaktion ") + aktionsname
            + QStringLiteral(" wurden nicht im Programm gefunden!\r\n\r\nWenden Sie sich an Ihren ") + kurzname()
            + QStringLiteral(" - Partner!\r\num nähere Informationen zu erhalten.") });
    return false;
}

QString HoleArtikelMerkmal(const QString& artikelnummer, const QString& merkmal)
{
    // The lookup fills wert through its parameter; if it leaves it alone, the script gets an empty
    // string.
    QString wert;
    ArtikelEingeschaftHolen(artikelnummer, merkmal, wert);
    return wert;
}

void SonderaktionenRegistrieren()
{
    auto& r = report::script::FunctionRegistry::instance();
    // The lambda reads a[0] without checking the length, so the signature, the counts 1, 1 and the
    // indexes must be changed together.
    r.add({ kSonderaktionStarten, QStringLiteral("Sonderaktionen"),
        QStringLiteral("function SonderaktionStarten(Aktionsname: string) : boolean;"), 1, 1,
        [](const QVariantList& a, report::script::Context&) {
            return QVariant(SonderaktionStarten(a[0].toString()));
        } });
    // The property function is offered only when article properties are switched on; otherwise
    // scripts do not find it.
    if (artikelMerkmaleAn())
        r.add({ kHoleArtikelMerkmal, QStringLiteral("Sonderaktionen"),
            QStringLiteral("function HoleArtikelMerkmal(P_ARTNO: string; MerkmalName: string): string;"), 2, 2,
            [](const QVariantList& a, report::script::Context&) {
                return QVariant(HoleArtikelMerkmal(a[0].toString(), a[1].toString()));
            } });
}

// Takes the functions out under the same name constants they were added with.
void SonderaktionenDeregistrieren()
{
    auto& r = report::script::FunctionRegistry::instance();
    r.remove(kSonderaktionStarten);
    if (artikelMerkmaleAn())
        r.remove(kHoleArtikelMerkmal);
}

} // namespace output
