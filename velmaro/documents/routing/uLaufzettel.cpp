/*
 * Prints the ticked positions of one order: two templated sheets per position and the drawings of
 * its article. ProduktionsdatenDrucken drives a run: GewaehltePositionen reads the ticked rows
 * into plain structs, TLaufzettelSaetze turns one struct at a time into report rows, blatt renders
 * them, and the replaceable function behind LaufzettelDrucker receives each finished document.
 * Field lists and value lists are matched by position only, so a field added to one has to be
 * added at the same place in the other. The ticks live in the database and are cleared by
 * AuswahlAufheben through the caller's transaction.
 */
#include "velmaro/documents/routing/uLaufzettel.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Print.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/articles/uArtikelZeichnungen.h"
#include "velmaro/articles/uFormArtikelZeichnungen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

using report::FieldDef;
using report::FieldType;

namespace {

// laenge stays 0 for the types that carry no length; the String fields of both sheets pass one.
FieldDef feld(const QString& name, FieldType typ, int laenge = 0)
{
    FieldDef d;
    d.name = name;
    d.type = typ;
    d.size = laenge;
    return d;
}

// the fields of one position that every row of both sheets repeats
QList<FieldDef> positionsFelder()
{
    QList<FieldDef> f { feld(QStringLiteral("M_RecId"), FieldType::Integer),
        feld(QStringLiteral("M_ID"), FieldType::Integer), feld(QStringLiteral("M_ORDERNO"), FieldType::Integer),
        feld(QStringLiteral("M_CUSTORDERNO"), FieldType::String, 20),
        feld(QStringLiteral("M_NAME1"), FieldType::String, 50), feld(QStringLiteral("M_POSID"), FieldType::Integer),
        feld(QStringLiteral("M_ARTNO"), FieldType::String, 20), feld(QStringLiteral("M_ARTDESCR"), FieldType::Memo),
        feld(QStringLiteral("M_DELDATE"), FieldType::DateTime),
        feld(QStringLiteral("M_INPUTAMOUNT"), FieldType::Float) };
    for (int i = 1; i <= 5; ++i)
        f << feld(QStringLiteral("M_INDIVIDUAL%1").arg(i), FieldType::String, 50);
    f << feld(QStringLiteral("M_PROJECTNOTES"), FieldType::String, 512)
      << feld(QStringLiteral("M_ARTNOTES"), FieldType::Memo)
      << feld(QStringLiteral("M_REGNAME"), FieldType::String, 80);
    return f;
}

// The values in the order of positionsFelder, 18 in all: ten fixed ones, five individual texts and
// three closing ones. MaterialFuellen and ProduktionFuellen append their own columns behind them,
// so one value too many or too few here would put the later columns under the wrong fields.
QVariantList positionsWerte(const TLaufzettelPosition& p, int zeile)
{
    // The row number fills both M_RecId and M_ID; the database ID of the position is not passed
    // on. An invalid delivery date becomes a null value.
    QVariantList w { zeile, zeile, p.ORDERNO, p.CUSTORDERNO, p.NAME1, p.POSID, p.ARTNO, p.ARTDESCR,
        p.DELDATE.isValid() ? QVariant(p.DELDATE) : QVariant(), p.INPUTAMOUNT };
    // A shorter INDIVIDUAL is padded with empty strings: with two entries, i = 2 to 4 add blanks
    // and M_PROJECTNOTES keeps its place.
    for (int i = 0; i < 5; ++i)
        w << (i < p.INDIVIDUAL.size() ? p.INDIVIDUAL[i] : QString());
    w << p.PROJECTNOTES << p.ARTNOTES << p.REGNAME;
    return w;
}

// a measure of a bill-of-materials line as text; empty when the line has none
QString angabe(const fb::Field& f)
{
    // Null is told apart from zero: a stored 0 is formatted as a number, a missing measure stays
    // blank.
    if (f.isNull())
        return QString();
    return rtl::FormatFixed(f.asDouble(), 2);
}

QString text(const fb::Field& f)
{
    return f.isNull() ? QString() : f.asString();
}

// the file of the folder whose name matches without regard to case; empty when there is none
QString vorlagenDatei(const QString& ordner, const QString& name)
{
    if (ordner.isEmpty())
        return QString();
    const QDir d(ordner);
    // The exact name wins; the scan below matters on file systems that tell case apart, where
    // "laufzettelmaterial.RTM" would otherwise be missed. If several names differ only in case,
    // the first one in the listing is taken.
    if (QFileInfo(d.filePath(name)).isFile())
        return d.filePath(name);
    for (const QString& f : d.entryList(QDir::Files))
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(f);
    return QString();
}

void fehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."), text });
}

void hinweis(const QString& caption, const QString& text)
{
    ui::showMessage({ ui::Icon::Information, caption, text });
}

const QString kKeineZeichnung
    = QStringLiteral("Für mindestens eine der gewählten Auftragspositionen konnte keine Zeichnung gefunden werden!");

void keineZeichnungMelden()
{
    hinweis(QStringLiteral("Keine Zeichnungen gefunden..."), kKeineZeichnung);
}

// satz comes by value: the report takes over this copy of the pointer, while the caller's record
// set keeps its own, which the next refill still needs for the name and fields.
report::RenderedDocument blatt(const report::Template& vorlage, std::shared_ptr<report::RowSetPipeline> satz,
    const TLaufzettelPosition& p, const QString& art)
{
    // Both callers print only a set that received at least one row, so row 0 exists.
    satz->setCurrentRow(0);
    // The report gets a clone, so one loaded template serves all positions of the run.
    report::Report r(vorlage.clone(), { std::move(satz) });
    report::RenderedDocument doc = r.render();
    // For example "Laufzettel Material Auftrag 4711 Pos. 3"; the default print function uses it as
    // the job name.
    doc.name = QStringLiteral("Laufzettel %1 Auftrag %2 Pos. %3").arg(art).arg(p.ORDERNO).arg(p.POSID);
    return doc;
}

// the parts of the position's article that sql reads (its :ID the article) into a fresh
// pipeline of the same name and fields: per row the position's values, then what spalten reads
// of the row; how many rows
int bestandteileFuellen(std::shared_ptr<report::RowSetPipeline>& ziel, fb::Transaction& transaktion,
    const TLaufzettelPosition& position, const QString& sql,
    const std::function<void(fb::Cursor& c, QVariantList& werte)>& spalten)
{
    // Name and fields are read from the old pipeline before the pointer is replaced, so ziel must
    // not be null on entry. A new object is made instead of emptying the old one, so a holder of
    // the earlier pointer keeps its rows.
    ziel = std::make_shared<report::RowSetPipeline>(ziel->name(), ziel->fields());
    fb::Cursor c(transaktion.connection(), &transaktion);
    c.setSql(sql);
    c.paramByName(QStringLiteral("ID")).setInteger(position.ARTID);
    int zeile = 0;
    for (c.open(); !c.eof(); c.next()) {
        // Rows count from 1, so after the loop zeile is the number of rows, and 0 means that the
        // query found no parts.
        QVariantList w = positionsWerte(position, ++zeile);
        // spalten has to append its values in the order in which the constructor of
        // TLaufzettelSaetze lists the P_ fields.
        spalten(c, w);
        ziel->addRow(std::move(w));
    }
    return zeile;
}

} // namespace

// Unset settings give the same empty result as a blank folder, and vorlagenDatei then finds no
// file. With the reports folder "R" and database number 2 the result is "R/2/Lists/45".
QString LaufzettelOrdner()
{
    const QString reports = Global && Global->Pfade ? Global->Pfade->Reports : QString();
    if (reports.isEmpty())
        return QString();
    return QDir(reports).filePath(QString::number(AktuelleDatenbankNummer) + QStringLiteral("/Lists/45"));
}

// Both sets share the position fields and differ in the P_ fields behind them. The empty pipelines
// made here carry the name and field list that each refill copies.
TLaufzettelSaetze::TLaufzettelSaetze()
{
    QList<FieldDef> material = positionsFelder();
    material << feld(QStringLiteral("P_MATERIALPOSID"), FieldType::Integer)
             << feld(QStringLiteral("P_DESCRIPTION"), FieldType::String, 100)
             << feld(QStringLiteral("P_ANGABE1"), FieldType::String, 20)
             << feld(QStringLiteral("P_ANGABE2"), FieldType::String, 20)
             << feld(QStringLiteral("P_ANGABE3"), FieldType::String, 20)
             << feld(QStringLiteral("P_GESAMTMENGE"), FieldType::Float);
    QList<FieldDef> produktion = positionsFelder();
    produktion << feld(QStringLiteral("P_PRODSTEPPOSID"), FieldType::Integer)
               << feld(QStringLiteral("P_MACHINEDESCR"), FieldType::String, 50)
               << feld(QStringLiteral("P_PRODSTEPDESCR"), FieldType::String, 50)
               << feld(QStringLiteral("P_ADDINFO01"), FieldType::String, 50)
               << feld(QStringLiteral("P_NOTES"), FieldType::Memo);
    Material = std::make_shared<report::RowSetPipeline>(QStringLiteral("Material"), material);
    Produktion = std::make_shared<report::RowSetPipeline>(QStringLiteral("Produktion"), produktion);
}

// The inner join drops a line whose contained article is not in BAS_ARTICLES, so an article with
// only such lines counts as having no material.
int TLaufzettelSaetze::MaterialFuellen(fb::Transaction& transaktion, const TLaufzettelPosition& position)
{
    return bestandteileFuellen(Material, transaktion, position,
        QStringLiteral(
            "select BAS_ARTICLES_MATERIAL.ID, BAS_ARTICLES_MATERIAL.POSID, BAS_ARTICLES.DESCRIPTION, "
            "BAS_ARTICLES_MATERIAL.QUANTITY, BAS_ARTICLES_MATERIAL.DIAMETER_MM, BAS_ARTICLES_MATERIAL.THICKNESS_MM, "
            "BAS_ARTICLES_MATERIAL.LENGTH_MM from BAS_ARTICLES_MATERIAL inner join BAS_ARTICLES on "
            "(BAS_ARTICLES_MATERIAL.ARTIDCONT=BAS_ARTICLES.ID) where BAS_ARTICLES_MATERIAL.ARTID=:ID "
            "order by BAS_ARTICLES_MATERIAL.POSID"),
        [&position](fb::Cursor& c, QVariantList& w) {
            // Follows the field order from P_MATERIALPOSID to P_GESAMTMENGE; the three ANGABE
            // columns are diameter, thickness and length. 4 ordered with a line quantity of 2.5
            // gives a total of 10.
            w << c.fieldByName(QStringLiteral("POSID")).value() << text(c.fieldByName(QStringLiteral("DESCRIPTION")))
              << angabe(c.fieldByName(QStringLiteral("DIAMETER_MM")))
              << angabe(c.fieldByName(QStringLiteral("THICKNESS_MM")))
              << angabe(c.fieldByName(QStringLiteral("LENGTH_MM")))
              << position.INPUTAMOUNT * c.fieldByName(QStringLiteral("QUANTITY")).asDouble();
        });
}

// Works like MaterialFuellen, on the production steps. The aliases in the select are needed
// because both reference tables call their text LABEL.
int TLaufzettelSaetze::ProduktionFuellen(fb::Transaction& transaktion, const TLaufzettelPosition& position)
{
    return bestandteileFuellen(Produktion, transaktion, position,
        QStringLiteral(
            "select BAS_ARTICLES_PRODUCTION.ID, BAS_ARTICLES_PRODUCTION.POSID, SUP_PRODSTEPS.LABEL as PRODSTEPDESCR, "
            "SUP_MACHINES.LABEL as MACHINEDESCR, BAS_ARTICLES_PRODUCTION.ADDINFO01, BAS_ARTICLES_PRODUCTION.NOTES "
            "from (BAS_ARTICLES_PRODUCTION inner join SUP_MACHINES on (BAS_ARTICLES_PRODUCTION.MACHINE = "
            "SUP_MACHINES.ID)) inner join SUP_PRODSTEPS on (BAS_ARTICLES_PRODUCTION.PRODSTEP=SUP_PRODSTEPS.ID) "
            "where BAS_ARTICLES_PRODUCTION.ARTID=:ID order by BAS_ARTICLES_PRODUCTION.POSID"),
        [](fb::Cursor& c, QVariantList& w) {
            // The machine goes before the step, as in the field list, although the select names
            // them the other way round; the fields are read by name, so only the order here
            // counts.
            w << c.fieldByName(QStringLiteral("POSID")).value() << text(c.fieldByName(QStringLiteral("MACHINEDESCR")))
              << text(c.fieldByName(QStringLiteral("PRODSTEPDESCR")))
              << text(c.fieldByName(QStringLiteral("ADDINFO01"))) << text(c.fieldByName(QStringLiteral("NOTES")));
        });
}

// Reads the order's header once and copies it into each position, so that every struct can fill a
// sheet without another look at the order.
std::vector<TLaufzettelPosition> GewaehltePositionen(fb::Transaction& transaktion, int auftragID)
{
    fb::Connection& v = transaktion.connection();
    TLaufzettelPosition kopf;
    {
        fb::Cursor c(v, &transaktion);
        c.setSql(QStringLiteral("select ID, ORDERNO, NAME1, CUSTORDERNO from MOV_ORDERS where ID=:ID"));
        c.paramByName(QStringLiteral("ID")).setInteger(auftragID);
        c.open();
        // Without a header row the order number stays 0 and the texts empty; that alone does not
        // end the reading.
        if (!c.eof()) {
            kopf.ORDERNO = c.fieldByName(QStringLiteral("ORDERNO")).asInteger();
            kopf.NAME1 = text(c.fieldByName(QStringLiteral("NAME1")));
            kopf.CUSTORDERNO = text(c.fieldByName(QStringLiteral("CUSTORDERNO")));
        }
    }
    kopf.REGNAME = Global && Global->FirmenDaten ? Global->FirmenDaten->Name : QString();

    fb::Cursor notizen(v, &transaktion);
    // One cursor for the article notes, reopened with another ID for each position while the
    // cursor over the positions stays open.
    notizen.setSql(QStringLiteral("select NOTES from BAS_ARTICLES where ID=:ID"));
    fb::Cursor c(v, &transaktion);
    c.setSql(
        QStringLiteral("select ID, POSID, ARTID, ARTNO, INPUTAMOUNT, ARTDESCR, DELDATE, TMPSELECT, INDIVIDUAL1, "
                       "INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5, PROJECTNOTES from MOV_ORDERS_POSITIONS "
                       "where (ORDERID=:ORDERID) and (TMPSELECT=1) order by POSID;"));
    c.paramByName(QStringLiteral("ORDERID")).setInteger(auftragID);
    std::vector<TLaufzettelPosition> positionen;
    for (c.open(); !c.eof(); c.next()) {
        TLaufzettelPosition p = kopf;
        p.ID = c.fieldByName(QStringLiteral("ID")).asInteger();
        p.POSID = c.fieldByName(QStringLiteral("POSID")).asInteger();
        // A position without an article gets ARTID 0, the value that the lookups of notes, parts
        // and drawings then receive.
        p.ARTID
            = c.fieldByName(QStringLiteral("ARTID")).isNull() ? 0 : c.fieldByName(QStringLiteral("ARTID")).asInteger();
        p.ARTNO = text(c.fieldByName(QStringLiteral("ARTNO")));
        p.INPUTAMOUNT = c.fieldByName(QStringLiteral("INPUTAMOUNT")).asDouble();
        p.ARTDESCR = text(c.fieldByName(QStringLiteral("ARTDESCR")));
        // A null date leaves DELDATE invalid, which positionsWerte later turns into a null value.
        if (!c.fieldByName(QStringLiteral("DELDATE")).isNull())
            p.DELDATE = c.fieldByName(QStringLiteral("DELDATE")).asDateTime();
        for (int i = 1; i <= 5; ++i)
            p.INDIVIDUAL << text(c.fieldByName(QStringLiteral("INDIVIDUAL%1").arg(i)));
        p.PROJECTNOTES = text(c.fieldByName(QStringLiteral("PROJECTNOTES")));
        // Closed before the new ID is set, so that the open below runs the query for this article
        // and not for the one before.
        notizen.close();
        notizen.paramByName(QStringLiteral("ID")).setInteger(p.ARTID);
        notizen.open();
        p.ARTNOTES = notizen.eof() ? QString() : text(notizen.fieldByName(QStringLiteral("NOTES")));
        positionen.push_back(std::move(p));
    }
    return positionen;
}

// Resets ticked and unticked positions alike, whether or not they were printed.
void AuswahlAufheben(fb::Transaction& transaktion, int auftragID)
{
    fb::Statement s(transaktion.connection(), &transaktion);
    s.setSql(QStringLiteral("update MOV_ORDERS_POSITIONS set TMPSELECT = 0 where (ORDERID=:ORDERID)"));
    s.paramByName(QStringLiteral("ORDERID")).setInteger(auftragID);
    s.execute();
    transaktion.autoCommitPoint();
}

TLaufzettelDrucker& LaufzettelDrucker()
{
    // Built on the first call and kept until the program ends. The reference lets a caller assign
    // another function, which then receives the later documents.
    static TLaufzettelDrucker drucker = [](const report::RenderedDocument& dokument) {
        report::PrintOptions o;
        o.jobName = dokument.name;
        report::printDocument(dokument, o);
    };
    return drucker;
}
VELMARO_PLATZ_VERZEICHNEN(LaufzettelDrucker, bool(LaufzettelDrucker()))

int ZeichnungenDrucken(fb::Transaction& transaktion, int artikelID)
{
    int gedruckt = 0;
    // The try spans the whole loop: with three files and an unreadable second one, the first is
    // printed, the error is shown, the third is not attempted and the result is 1.
    try {
        for (const QString& datei : ZeichnungenZumLaufzettel(transaktion, artikelID)) {
            const QImage bild = ZeichnungLesen(datei);
            // Thrown so that an unreadable file ends in the same message as a failed print.
            if (bild.isNull())
                throw std::runtime_error(
                    QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(datei).toStdString());
            report::RenderedDocument doc;
            doc.name = QStringLiteral("Zeichnung ") + QFileInfo(datei).completeBaseName();
            // Must be set before ZeichnungsSeite gets doc.page. A picture of 3000 x 2000 pixels
            // gives landscape; a square one stays portrait.
            doc.page.landscape = bild.width() > bild.height();
            doc.pages.push_back(ZeichnungsSeite(bild, doc.page));
            LaufzettelDrucker()(doc);
            // Counted only after the print function has returned, so a job that throws is not
            // included.
            ++gedruckt;
        }
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler in der Prozedur \"ZeichnungenDrucken\"!\r\n(") + QString::fromUtf8(e.what())
            + QLatin1Char(')'));
    }
    return gedruckt;
}

// Reads the ticked positions, checks the templates, prints position by position, reports gaps once
// and clears the ticks. With both switches off nothing is printed, yet the ticks are still
// cleared.
int ProduktionsdatenDrucken(int auftragID, bool laufzettel, bool zeichnungen, fb::Transaction& transaktion)
{
    const ui::WaitCursor sanduhr;
    std::vector<TLaufzettelPosition> positionen;
    try {
        positionen = GewaehltePositionen(transaktion, auftragID);
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler1 in der Prozedur \"TFormLaufzettelDrucken.ProduktionsdatenDrucken\"!\r\n(")
            + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        AuswahlAufheben(transaktion, auftragID);
        return 0;
    }
    // No tick was found, so there is nothing to clear on this way out.
    if (positionen.empty()) {
        ui::showMessage({ ui::Icon::Warning, QStringLiteral("Keine Auswahl..."),
            QStringLiteral("Sie haben keine Auftragspositionen ausgewählt!") });
        return 0;
    }
    int auftraege = 0;
    // every print job goes through here, counted
    const auto drucken = [&auftraege](const report::RenderedDocument& doc) {
        LaufzettelDrucker()(doc);
        ++auftraege;
    };
    // true when a drawing of the position was printed
    const auto zeichnungenEinerPosition = [&](const TLaufzettelPosition& p) {
        // ZeichnungenDrucken hands its documents to the print function itself, so its count is
        // added here instead of going through drucken.
        const int gedruckt = ZeichnungenDrucken(transaktion, p.ARTID);
        auftraege += gedruckt;
        return gedruckt > 0;
    };

    if (laufzettel) {
        const QString ordner = LaufzettelOrdner();
        const QString material = vorlagenDatei(ordner, kLaufzettelMaterial);
        const QString produktion = vorlagenDatei(ordner, kLaufzettelProduktion);
        // Both templates are looked up before the first job, so a missing production template
        // cannot leave a run with material sheets only. If both are missing, the message names the
        // material one.
        if (material.isEmpty() || produktion.isEmpty()) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Datei..."),
                QStringLiteral("Die Datei \"%1\" wurde nicht gefunden!")
                    .arg(material.isEmpty() ? kLaufzettelMaterial : kLaufzettelProduktion) });
            AuswahlAufheben(transaktion, auftragID);
            return 0;
        }
        bool datenFehlen = false, zeichnungFehlt = false;
        try {
            // Loaded once ahead of the loop; an exception from loading ends the run before the
            // first job.
            const report::Template materialVorlage = report::Template::load(material);
            const report::Template produktionsVorlage = report::Template::load(produktion);
            TLaufzettelSaetze saetze;
            // The paper comes out position by position: material, production, drawings. Two
            // complete positions with one drawing each make six jobs.
            for (const TLaufzettelPosition& p : positionen) {
                // No rows means no sheet, only a flag for the message at the end; the other sheet
                // and the drawings of the position still follow.
                if (saetze.MaterialFuellen(transaktion, p) == 0)
                    datenFehlen = true;
                else
                    drucken(blatt(materialVorlage, saetze.Material, p, QStringLiteral("Material")));
                if (saetze.ProduktionFuellen(transaktion, p) == 0)
                    datenFehlen = true;
                else
                    drucken(blatt(produktionsVorlage, saetze.Produktion, p, QStringLiteral("Produktion")));
                if (zeichnungen && !zeichnungenEinerPosition(p))
                    zeichnungFehlt = true;
            }
        } catch (const std::exception& e) {
            // The remaining positions are not printed after an exception, but the messages below
            // and the clearing of the ticks still follow, and the jobs already sent stay in the
            // count.
            fehler(QStringLiteral("Fehler1 in der Prozedur \"TFormLaufzettelDrucken.ProduktionsdatenDrucken\"!\r\n(")
                + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        }
        if (datenFehlen)
            hinweis(QStringLiteral("Fehlende Angaben..."),
                QStringLiteral("Für mindestens eine der gewählten Auftragspositionen konnten keine Angaben\n\rzum "
                               "Materialbedarf und/oder zu den Produktionsvorgängen gefunden werden."));
        if (zeichnungen && zeichnungFehlt)
            keineZeichnungMelden();
    } else if (zeichnungen) {
        bool zeichnungFehlt = false;
        try {
            // Drawings alone need no template, so this branch works without the reports folder.
            for (const TLaufzettelPosition& p : positionen)
                if (!zeichnungenEinerPosition(p))
                    zeichnungFehlt = true;
        } catch (const std::exception& e) {
            fehler(QStringLiteral("Fehler2 in der Prozedur \"TFormLaufzettelDrucken.ProduktionsdatenDrucken\"!\r\n(")
                + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        }
        if (zeichnungFehlt)
            keineZeichnungMelden();
    }
    AuswahlAufheben(transaktion, auftragID);
    return auftraege;
}
