/*
 * Composes a DTAUS payment file in memory, writes it in one go and then shows or prints its cover
 * sheet. The payments are collected first; Daten_Verarbeiten then has DateiInhalt check and build
 * one A record, a C record per payment and an E record with the totals, and passes the same totals
 * to Begleitzettel. With Zurueckhalten set, the file goes to a temporary name and gehalten_ marks
 * it as pending. DateiUebernehmen then moves it to its target, while DateiVerwerfen, a new run or
 * the destructor deletes it. Numbers that do not fit are refused; texts are cut.
 */
#include "velmaro/receivables/uDTAUS.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Print.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A and E records fill one block, a C record two.
constexpr int kBlock = 128;
// the length of a C record without extension parts, and what one extension part adds
constexpr int kSatzlaengeC = 187;
constexpr int kErweiterungsteil = 29;

// Indexed by the entry's field numbers, so the order must match them. DateiInhalt repeats these
// widths as literals; a width changed here must be changed there as well.
const int kBreiten[TZahlungsverkehrsEintrag::Anzahl] = { 4, 1, 8, 10, 13, 5, 1, 11, 11, 3, 27, 8, 27, 2, 27, 11 };

// the entry fields that hold numbers: kept whole, so that one too long is refused, not cut
bool istZahlenfeld(int feld)
{
    using E = TZahlungsverkehrsEintrag;
    switch (feld) {
    case E::Satzlaenge:
    case E::BLZ:
    case E::Kontonummer:
    case E::Kundennummer:
    case E::Textschluessel:
    case E::BetragDM:
    case E::BetragEuro:
        return true;
    default:
        return false;
    }
}

// a text field: left-aligned, filled with blanks, cut to the width
QByteArray text(const QString& s, int breite)
{
    // DTAUSText gives one byte per QChar, so cutting after the conversion cuts at the intended
    // character and the fill count cannot be negative.
    QByteArray b = DTAUSText(s).left(breite);
    return b + QByteArray(breite - b.size(), ' ');
}

// a number field: right-aligned, filled with zeros; the text must hold digits only
QByteArray zahl(const QString& s, int breite, const char* feld)
{
    // Blank text passes and becomes all zeros, so mandatory fields need their own check
    // beforehand. A sign, comma or point is refused. Example: "123450" at width 11 gives
    // "00000123450".
    const QString t = s.trimmed();
    for (QChar c : t)
        if (!c.isDigit())
            throw std::runtime_error(std::string("DTAUS: ") + feld + " ist keine Zahl: " + t.toStdString());
    if (t.size() > breite)
        throw std::runtime_error(std::string("DTAUS: ") + feld + " ist zu lang: " + t.toStdString());
    return QByteArray(breite - t.size(), '0') + t.toLatin1();
}

// Blank counts as 0. Text that is no number, or too large for 64 bits, throws, so a control sum
// cannot silently lose a value.
std::int64_t wert(const QString& s)
{
    bool ok = false;
    const std::int64_t v = s.trimmed().isEmpty() ? 0 : s.trimmed().toLongLong(&ok);
    if (!s.trimmed().isEmpty() && !ok)
        throw std::runtime_error("DTAUS: keine Zahl: " + s.toStdString());
    return v;
}

// Replaces only an empty string; one made of blanks is kept as given.
QString oder(const QString& s, const QString& vorgabe)
{
    return s.isEmpty() ? vorgabe : s;
}

QString leer(int n)
{
    return QString(n, u' ');
}

} // namespace

// No range check: feld must lie between 0 and Anzahl - 1.
int TZahlungsverkehrsEintrag::Breite(int feld)
{
    return kBreiten[feld];
}

void TZahlungsverkehrsDaten::Hinzufuegen(const QString& satzlaenge, const QString& satzart, const QString& blz,
    const QString& kontonummer, const QString& kundennummer, const QString& textschluessel, const QString& bankintern,
    const QString& betragDM, const QString& betragEuro, const QString& reserve1, const QString& name,
    const QString& reserve2, const QString& verwendung1, const QString& reserve3, const QString& verwendung2,
    const QString& reserve4)
{
    TZahlungsverkehrsEintrag e;
    // The position in this array is the field number, so the order must follow the field numbering
    // of the entry.
    const QString* werte[] = { &satzlaenge, &satzart, &blz, &kontonummer, &kundennummer, &textschluessel, &bankintern,
        &betragDM, &betragEuro, &reserve1, &name, &reserve2, &verwendung1, &reserve3, &verwendung2, &reserve4 };
    for (int i = 0; i < TZahlungsverkehrsEintrag::Anzahl; ++i)
        e.Felder[size_t(i)] = istZahlenfeld(i) ? *werte[i] : werte[i]->left(kBreiten[i]);
    eintraege_.append(e);
}

// Yields exactly one byte per QChar, which the fixed field widths rely on. What cannot be
// represented becomes a blank rather than being dropped.
QByteArray DTAUSText(const QString& text)
{
    QByteArray b;
    b.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.toUpper().unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || QStringView(u" .,&-/+*$%").contains(QChar(u))) {
            b.append(char(u));
            continue;
        }
        // Must come before the decomposition below, which would reduce Ä to a plain A. ß has no
        // single upper-case form in toUpper and arrives here unchanged.
        switch (u) {
        case u'Ä':
            b.append('\x5B');
            continue;
        case u'Ö':
            b.append('\x5C');
            continue;
        case u'Ü':
            b.append('\x5D');
            continue;
        case u'ß':
        case u'ẞ':
            b.append('\x7E');
            continue;
        default:
            break;
        }
        // an accented letter as its base letter
        const QString zerlegt = QString(QChar(u)).normalized(QString::NormalizationForm_D);
        // É decomposes into E and an accent, and the first character E is kept. The euro sign has
        // no base letter and becomes a blank.
        const char16_t basis = zerlegt.isEmpty() ? 0 : zerlegt.at(0).toUpper().unicode();
        b.append(basis >= 'A' && basis <= 'Z' ? char(basis) : ' ');
    }
    return b;
}

// A file still held back is deleted here, so DateiUebernehmen has to be called while the object is
// alive.
TDTAUS::~TDTAUS()
{
    DateiVerwerfen();
}

// Changes no member and writes no file. Throws std::runtime_error for a missing or unsuitable
// field, and in that case summen is left untouched.
QByteArray TDTAUS::DateiInhalt(TDTAUSSummen* summen) const
{
    using E = TZahlungsverkehrsEintrag;
    // Prepared once and used in the A record and each C record, so that the sender's details agree
    // throughout the file.
    const QByteArray waehrung = text(oder(Waehrung_Euro, QStringLiteral("1")), 1);
    const QByteArray eigeneBLZ = zahl(QString::number(BLZ_Kreditinstitut), 8, "BLZ_Kreditinstitut");
    const QByteArray eigenesKonto
        = zahl(QString::number(Kontonummer_Diskettenabsender), 10, "Kontonummer_Diskettenabsender");
    const QByteArray absender = text(Name_Diskettenabsender, 27);

    QByteArray a;
    a += zahl(oder(SatzlaengeDatensatzA, QStringLiteral("0128")), 4, "SatzlaengeDatensatzA");
    a += text(oder(BezeichnungDatensatzA, QStringLiteral("A")), 1);
    a += text(oder(Kennzeichen, QStringLiteral("LK")), 2);
    a += eigeneBLZ;
    a += zahl(oder(ReserveKreditinstitut, QStringLiteral("00000000")), 8, "ReserveKreditinstitut");
    a += absender;
    // An invalid date gives an empty string, which is filled up to six blanks and keeps the record
    // length.
    a += Diskettenerstellungsdatum.toString(QStringLiteral("ddMMyy")).toLatin1().leftJustified(6, ' ', true);
    a += text(oder(ReserveLeerzeichenA8, leer(4)), 4);
    a += eigenesKonto;
    a += zahl(oder(RefNr_Diskettenabsender, QStringLiteral("0000000000")), 10, "RefNr_Diskettenabsender");
    a += text(oder(ReserveA11a, leer(15)), 15);
    a += text(oder(Ausfuehrungsdatum, leer(8)), 8);
    a += text(oder(ReserveA11c, leer(24)), 24);
    a += waehrung;

    TDTAUSSummen s;
    QByteArray c;
    for (int i = 0; i < ZahlungsverkehrsDaten.Anzahl(); ++i) {
        const E e = ZahlungsverkehrsDaten.HoleEintrag(i);
        const auto f = [&e](int feld) { return e.Felder[size_t(feld)]; };
        const bool zweiteZeile = !f(E::Verwendung2).isEmpty();
        // Blanks count as missing too. Without this check zahl would turn a blank account or bank
        // code into zeros.
        if (f(E::BLZ).trimmed().isEmpty() || f(E::Kontonummer).trimmed().isEmpty()
            || f(E::BetragEuro).trimmed().isEmpty() || f(E::Name).trimmed().isEmpty())
            throw std::runtime_error("DTAUS: ein Pflichtfeld der Zahlung ist leer");
        // 187 without a second purpose line, 187 + 29 = 216 with one. A length supplied by the
        // caller must therefore leave out the extension part. Blocks are filled to 256 bytes
        // either way.
        const int laenge = (f(E::Satzlaenge).isEmpty() ? kSatzlaengeC : int(wert(f(E::Satzlaenge))))
            + (zweiteZeile ? kErweiterungsteil : 0);
        // the amount as written by the caller, decimal comma included, must fit the field's
        // width: 99.999.999,99 EUR at most
        if (f(E::BetragEuro).trimmed().size() > kBreiten[E::BetragEuro])
            throw std::runtime_error(QStringLiteral("Der Betrag %1 EUR der Lastschrift an %2 ist zu groß für eine "
                                                    "DTAUS-Datei (höchstens 99999999,99 EUR je Zahlung).")
                                         .arg(f(E::BetragEuro).trimmed(), f(E::Name).trimmed())
                                         .toStdString());
        // The amount becomes cents by dropping the comma: "1234,50" turns into 123450. Nothing is
        // scaled, so the caller must supply exactly two decimals and no thousands separators.
        QString euro = f(E::BetragEuro);
        euro.remove(u',');
        c += zahl(QString::number(laenge), 4, "Satzlaenge");
        c += text(oder(f(E::Satzart), QStringLiteral("C")), 1);
        c += eigeneBLZ;
        c += zahl(f(E::BLZ), 8, "BLZ");
        c += zahl(f(E::Kontonummer), 10, "Kontonummer");
        c += zahl(oder(f(E::Kundennummer), QStringLiteral("0000000000000")), 13, "Kundennummer");
        c += zahl(oder(f(E::Textschluessel), QStringLiteral("05000")), 5, "Textschluessel");
        c += text(oder(f(E::Bankintern), QStringLiteral(" ")), 1);
        c += zahl(oder(f(E::BetragDM), QStringLiteral("00000000000")), 11, "BetragDM");
        c += eigeneBLZ;
        c += eigenesKonto;
        c += zahl(euro, 11, "BetragEuro");
        c += text(oder(f(E::Reserve1), leer(3)), 3);
        c += text(f(E::Name), 27);
        c += text(oder(f(E::Reserve2), leer(8)), 8);
        // The second 128-byte block starts here; the fields up to Reserve2 fill the first.
        c += absender;
        c += text(f(E::Verwendung1), 27);
        c += waehrung;
        c += text(oder(f(E::Reserve3), leer(2)), 2);
        // The number of extension parts in use. With it the fixed part ends at byte 187, the value
        // of kSatzlaengeC.
        c += zweiteZeile ? QByteArray("01") : QByteArray("00");
        // A used part is the type "02" plus 27 characters, an unused one 29 blanks, so the
        // following fields keep their place.
        c += zweiteZeile ? QByteArray("02") + text(f(E::Verwendung2), 27) : QByteArray(kErweiterungsteil, ' ');
        c += QByteArray(kErweiterungsteil, ' ');
        c += text(oder(f(E::Reserve4), leer(11)), 11);
        // Totals come from the same strings as the record, so the E record and the cover sheet
        // match the C records.
        s.Kontonummern += wert(f(E::Kontonummer));
        s.Bankleitzahlen += wert(f(E::BLZ));
        s.EuroCent += wert(euro);
        ++s.Anzahl;
    }

    QByteArray e;
    e += zahl(oder(SatzlaengeDatensatzE, QStringLiteral("0128")), 4, "SatzlaengeDatensatzE");
    e += text(oder(BezeichnungDatensatzE, QStringLiteral("E")), 1);
    e += text(oder(ReserveLeerzeichenE3, leer(5)), 5);
    e += zahl(QString::number(s.Anzahl), 7, "Anzahl");
    // A supplied value keeps its last 13 characters and is padded with blanks on the left. It is
    // converted as text, so it need not be numeric.
    e += ReserveNullenE5.isEmpty() ? QByteArray(13, '0') : DTAUSText(ReserveNullenE5).right(13).rightJustified(13, ' ');
    // A total with more digits than its field throws in zahl instead of losing its leading digits.
    e += zahl(QString::number(s.Kontonummern), 17, "Kontonummern");
    e += zahl(QString::number(s.Bankleitzahlen), 17, "Bankleitzahlen");
    e += zahl(QString::number(s.EuroCent), 13, "EuroCent");
    e += text(oder(AbgrenzungDatensatzE, leer(51)), 51);

    // Catches a wrong width in the lists above before anything is written. Three payments must
    // give 128 + 3 * 256 + 128 = 1024 bytes.
    if (a.size() != kBlock || c.size() != 2 * kBlock * s.Anzahl || e.size() != kBlock)
        throw std::runtime_error("DTAUS: ein Satz hat nicht die Länge seines Formats");
    if (summen)
        *summen = s;
    return a + c + e;
}

report::Template TDTAUS::Begleitzettel(const TDTAUSSummen& summen) const
{
    using namespace report;
    PageSetup seite;
    seite.margins = QMarginsF(30, 30, 30, 30);
    Template t = Template::blank(seite);
    t.root().setAttr(QStringLiteral("name"), QStringLiteral("Begleitzettel"));
    // The height is provisional and is replaced at the end, once y is known.
    Band& b = t.addBand(BandKind::Title, 200);
    const double breite = seite.printableWidth();
    // Shared by labels, frames and lines, so that each component gets a name of its own.
    int n = 0;
    auto label = [&b, &n](const QString& s, QRectF r, bool rechts = false, double groesse = 10, bool fett = false) {
        Component& c = Template::addComponent(b, ComponentKind::Label, QStringLiteral("Label%1").arg(++n), r);
        c.setText(s);
        FontSpec f;
        f.size = groesse;
        f.bold = fett;
        c.setFont(f);
        if (rechts)
            c.setAttr(QStringLiteral("align"), QStringLiteral("right"));
        return &c;
    };
    auto rahmen = [&b, &n](QRectF r) {
        Component& c = Template::addComponent(b, ComponentKind::Shape, QStringLiteral("Rahmen%1").arg(++n), r);
        c.setAttr(QStringLiteral("shape"), QStringLiteral("rectangle"));
    };
    label(QStringLiteral("Datenträger-Begleitzettel"), { 0, 0, breite, 9 }, false, 16, true);
    label(QStringLiteral("für den beleglosen Datenträgeraustausch"), { 0, 10, breite, 6 }, false, 11);
    label(QStringLiteral("Sammel-Einziehungsauftrag"), { 0, 20, breite, 7 }, false, 12, true);

    double y = 34;
    // a framed section: caption in the frame's top line, then caption and value per row
    auto abschnitt = [&](const QString& titel, const QList<QPair<QString, QString>>& zeilen, bool rechts) {
        // Four rows give 6 + 28 = 34. With y at 34, the next section starts at 34 + 34 + 8 = 76.
        const double hoehe = 6.0 + 7.0 * zeilen.size();
        rahmen({ 0, y, breite, hoehe });
        // Added after the frame and given a white background, so the caption interrupts the
        // frame's top line.
        label(titel, { 4, y - 2.5, 40, 5 }, false, 10, true)
            ->setAttr(QStringLiteral("background"), QStringLiteral("#FFFFFF"));
        double z = y + 5;
        for (const auto& [beschriftung, wert] : zeilen) {
            label(beschriftung, { 3, z, breite * 0.68, 6 }, false, 9);
            label(wert, { breite * 0.7, z, breite * 0.3 - 3, 6 }, rechts, 9);
            z += 7;
        }
        y += hoehe + 8;
    };
    abschnitt(QStringLiteral(" Diskettendaten "),
        { { QStringLiteral("Vol-Nummer der Diskette:"), QStringLiteral("%1").arg(Diskettennummer, 6, 10, QChar(u'0')) },
            { QStringLiteral("Erstellungsdatum:"), rtl::DateToStr(Diskettenerstellungsdatum) },
            { QStringLiteral("Anzahl der Datensätze C:"), QString::number(summen.Anzahl) },
            { QStringLiteral("Summe der Datensätze C in Euro:"), rtl::Money::fromCents(summen.EuroCent).toGerman() } },
        true);
    abschnitt(QStringLiteral(" Kontrollsummen "),
        { { QStringLiteral("Kontrollsumme der Kontonummern der Zahlungspflichtigen:"),
              QString::number(summen.Kontonummern) },
            { QStringLiteral("Kontrollsumme der Bankleitzahlen der Kreditinstitute der Zahlstellen:"),
                QString::number(summen.Bankleitzahlen) } },
        true);
    abschnitt(QStringLiteral(" Auftraggeber "),
        { { QStringLiteral("Name:"), Name_Diskettenabsender },
            { QStringLiteral("Bankleitzahl:"), QString::number(BLZ_Kreditinstitut) },
            { QStringLiteral("Kontonummer:"), QString::number(Kontonummer_Diskettenabsender) } },
        false);
    y += 18;
    // Leaves y unchanged, so both signature lines stand at the same height.
    auto linie = [&](double x, double w, const QString& unter) {
        Template::addComponent(b, ComponentKind::Line, QStringLiteral("Linie%1").arg(++n), { x, y, w, 0.3 });
        label(unter, { x, y + 1, w, 5 }, false, 8);
    };
    linie(0, breite * 0.4, QStringLiteral("(Ort, Datum)"));
    linie(breite * 0.5, breite * 0.5, QStringLiteral("(Firmenstempel, Unterschrift des Absenders)"));
    b.setAttr(QStringLiteral("height"), QString::number(y + 10));
    return t;
}

// Returns 1 on success and -1 on failure. The file is written before the cover sheet is output, so
// -1 can also mean that the file exists but the sheet failed. Fehlermeldung is filled only when
// composing or writing fails.
int TDTAUS::Daten_Verarbeiten(bool vorschau)
{
    const ui::WaitCursor sanduhr;
    Fehlermeldung.clear();
    // composing: nothing is written when a field is wrong
    QByteArray inhalt;
    TDTAUSSummen summen;
    try {
        inhalt = DateiInhalt(&summen);
    } catch (const std::exception& e) {
        Fehlermeldung = QString::fromStdString(e.what());
        return -1;
    }
    std::unique_ptr<report::Report> bericht;
    try {
        // Built before the write, so an error in the layout leaves an existing file as it was.
        bericht = std::make_unique<report::Report>(Begleitzettel(summen));
    } catch (const std::exception&) {
        return -1;
    }
    // writing: in one piece, without line breaks
    DateiVerwerfen();
    // Without Zurueckhalten the target itself is overwritten at once. Otherwise it stays as it is
    // until DateiUebernehmen.
    const QString ziel = Zurueckhalten ? DTAUSTemporaer() : Zieldatei();
    {
        // The inner scope closes the file before the cover sheet is output, which may wait for the
        // user.
        QFile datei(ziel);
        // Flushing is checked as well, because a buffered write can report a full disk only at
        // that point.
        if (!datei.open(QIODevice::WriteOnly | QIODevice::Truncate) || datei.write(inhalt) != inhalt.size()
            || !datei.flush()) {
            Fehlermeldung = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.")
                                .arg(QDir::toNativeSeparators(Zieldatei()));
            datei.remove();
            return -1;
        }
    }
    // Set only after a complete write, since DateiUebernehmen and DateiVerwerfen act on this flag
    // alone.
    gehalten_ = Zurueckhalten;
    // the cover sheet
    const auto& ausgeben = DTAUSDienste().BerichtAusgeben;
    try {
        // A service set here replaces both the preview window and the printer, and its result
        // decides the return value.
        if (ausgeben)
            return ausgeben(*bericht, vorschau) ? 1 : -1;
        if (vorschau) {
            ui::DialogBase fenster;
            fenster.setObjectName(QStringLiteral("FormDTAUSVerarbeitung"));
            fenster.setWindowTitle(QStringLiteral("Datenträger-Begleitzettel"));
            auto* layout = new QVBoxLayout(fenster.clientArea());
            auto* ansicht = new report::PreviewWidget(fenster.clientArea());
            ansicht->setObjectName(QStringLiteral("ppViewerBegleitzettel"));
            ansicht->setDocument(bericht->render());
            layout->addWidget(ansicht);
            fenster.resize(800, 900);
            // Blocks until the window is closed. How it was closed does not matter; the preview
            // counts as success.
            ui::execModal(fenster);
            return 1;
        }
        report::PrintOptions druck;
        druck.jobName = QStringLiteral("Datenträger-Begleitzettel");
        return report::printDocument(bericht->render(), druck).printed ? 1 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

// True also when nothing is held back, so callers need not know which mode was used. After a
// failure gehalten_ stays set, and the file can be taken over again or discarded.
bool TDTAUS::DateiUebernehmen()
{
    if (!gehalten_)
        return true;
    // the old file stays until the new one has taken its place
    if (rtl::publishFile(DTAUSTemporaer(), Zieldatei()) != 0)
        return false;
    gehalten_ = false;
    return true;
}

// Can be called repeatedly. The flag check keeps it from deleting a temporary file this object is
// not holding.
void TDTAUS::DateiVerwerfen()
{
    if (gehalten_)
        QFile::remove(DTAUSTemporaer());
    gehalten_ = false;
}

TDTAUSDienste& DTAUSDienste()
{
    // One instance for the whole program, created on the first call. Callers get a reference, so a
    // service set through it applies to later runs.
    static TDTAUSDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(DTAUSDienste,
    { QStringLiteral("BerichtAusgeben"), QStringLiteral("empty: a preview window of its own or the default printer") })
