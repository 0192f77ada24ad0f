/*
 * Turns one stored tax row and the firm's master data into fixed-width text records and drives the
 * external Elster module over them. ElsterVerarbeiten runs the stages in order: load and
 * initialise the module, build the header record, build the data record, check both, then preview
 * or send, where a failed stage stops those behind it. The pre-return reaches the module as a
 * header plus the path of a written file, the annual return as two strings. Builders that can fail
 * return an empty string and put the reason in `fehler`. The log inside the TElsterSchnittstelle
 * object collects the errors and takes part in deciding the final result.
 */
#include "velmaro/bookkeeping/elster/uFO_ElsterSchnittstelleDM.h"

#include "platform/fb/Query.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace elster {

// Copies the current row without moving the cursor. A NULL column is kept as an invalid QVariant,
// which a look-up of a missing column also yields, so both count as empty later. Look-ups in the
// hash are case-sensitive, so the field names must be spelled as in the builders below.
TElsterZeile ElsterZeileLesen(fb::Query& q)
{
    TElsterZeile z;
    for (int i = 0; i < q.fieldCount(); ++i) {
        fb::Field f = q.fields(i);
        z.insert(f.fieldName(), f.isNull() ? QVariant() : f.value());
    }
    return z;
}

namespace {

// the text as it will stand in the record: one character per byte of Windows-1252
QString einByte(const QString& t)
{
    // The round trip through the code page has to come before any cutting or padding, because
    // field widths count bytes of the written file, not Unicode characters.
    return rtl::fromCp1252(rtl::toCp1252(t));
}

// "left, n": left-aligned, filled with blanks, cut to n
QString links(const QString& t, int n)
{
    // With n = 5, "123456" becomes "12345" and "12" becomes "12" plus three blanks, so the fields
    // behind it keep their positions whatever the length of the value.
    return einByte(t).left(n).leftJustified(n, QLatin1Char(' '));
}

QString leer(int n)
{
    return QString(n, QLatin1Char(' '));
}

bool istLeer(const QVariant& v)
{
    // Text made of blanks counts as empty, but a stored number 0 does not: a month of 0 is a
    // filled, wrong month.
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

bool haeltEins(const TElsterZeile& z, const char* spalte)
{
    const QVariant v = z.value(QLatin1String(spalte));
    if (istLeer(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Numbers are compared through their text, so an integer 1 and a double 1.0 both arrive here
    // as "1" and count as set.
    return rtl::StrToFloatPlainOrGerman(v.toString()) == 1.0;
}

// the checks in front of every header and data record; the error line or ""
QString pruefen(TElsterSchnittstelle& s, int satzart, bool landPruefen)
{
    // Stops at the first failed check, and the order matters: the federal number can only be
    // derived once office and tax number are known to be filled. An office that is no number is
    // treated as 0 and so fails the same test as one below 1000. `satzart` is 0 for a header and 1
    // for a data record and is passed on to the choice of the error text.
    TElsterVerarbeitungsProtokoll& p = s.Protokoll();
    bool ok = false;
    int amt = s.Firma().TAXOFFICE.trimmed().toInt(&ok);
    if (!ok)
        amt = 0;
    if (amt < 1000)
        return p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(1, satzart);
    if (s.Firma().TAXNUMBER.trimmed().isEmpty())
        return p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(2, satzart);
    const qint64 nummer = TElsterSchnittstelle::ErzeugeElsterSteuerNummer(s.Firma().TAXNUMBER.trimmed(), amt);
    if (nummer == 0)
        return p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(3, satzart);
    if (landPruefen && TElsterSchnittstelle::HoleLandesNummerVonElsterSteuerNummer(nummer).size() < 2)
        return p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(4, satzart);
    return {};
}

qint64 bundesnummer(const TElsterSchnittstelle& s)
{
    // Does not check its input; the builders call it only after pruefen() has returned no error,
    // since an unreadable office would silently become 0 here.
    return TElsterSchnittstelle::ErzeugeElsterSteuerNummer(
        s.Firma().TAXNUMBER.trimmed(), s.Firma().TAXOFFICE.trimmed().toInt());
}

QString herstellernummer()
{
    const TElsterUmgebung& u = ElsterUmgebung();
    return u.Test() ? QString::fromLatin1(kTestHerstellerNummer) : u.Herstellernummer;
}

// vendor, firm, producer, version and test marker: positions 83 to 265 of both headers
QString absenderTeil(const TElsterSchnittstelle& s)
{
    const TElsterUmgebung& u = ElsterUmgebung();
    const TElsterFirma& f = s.Firma();
    // The widths add up to 183 characters (5 + 45 + 30 + 5 + 29 + 50 + 10 + 9). Both headers put
    // 82 characters in front of this part, so a changed width here shifts the rest of both.
    return links(herstellernummer(), 5) + links(f.NAME1, 45) + links(f.STREET, 30) + links(f.ZIPCODE, 5)
        + links(f.CITY, 29) + links(u.Herstellertext, 50) + links(u.Programmversion, 10)
        + (u.Test() ? QStringLiteral("700000001") : QStringLiteral("000000000"));
}

QString datumZeit(const QDateTime& jetzt)
{
    // Both halves come from the one time value passed in, so a record built around midnight cannot
    // combine the old date with the new time.
    return jetzt.toString(QStringLiteral("yyyyMMdd")) + jetzt.toString(QStringLiteral("HHmmss"));
}

} // namespace

QString ErzeugeEDS_VDatensatzUmsatzSteuerVoranmeldung(TElsterSchnittstelle& s, QString& fehler)
{
    fehler = pruefen(s, 0, true);
    if (!fehler.isEmpty())
        return {};
    const QString land = TElsterSchnittstelle::HoleLandesNummerVonElsterSteuerNummer(bundesnummer(s));
    // The parts up to the time make 82 characters, the sender part 183 and the filler 2400, which
    // gives 2665 before the line end.
    QString satz = QStringLiteral("V0004") + links(land, 4) + leer(22) + leer(8) + leer(6) + QStringLiteral("UV")
        + links(QStringLiteral("EDS-V"), 8) + QStringLiteral("0001") + leer(3) + leer(6)
        + datumZeit(ElsterUmgebung().Jetzt()) + absenderTeil(s) + leer(2400);
    return satz + QStringLiteral("\r\n");
}

QString ErzeugeEDS_DPruefsatzUmsatzSteuerVoranmeldung(TElsterSchnittstelle& s)
{
    // This record runs no checks and has no error result. The data record built after it does the
    // checking, and if that fails the file writer drops both.
    const TElsterFirma& f = s.Firma();
    const QString satz = QStringLiteral("1000002") + leer(8) + links(f.NAME1, 45) + links(f.STREET, 30)
        + links(f.ZIPCODE, 12) + links(f.CITY, 30) + leer(45) + leer(30) + leer(5) + leer(30) + QStringLiteral("UST")
        + ElsterUmgebung().Jetzt().toString(QStringLiteral("yyyyMMdd")) + leer(13) + QStringLiteral("04") + leer(20)
        + leer(70) + leer(638);
    return satz + QStringLiteral("\r\n");
}

QString ErzeugeEDS_DDatensatzUmsatzSteuerVoranmeldung(TElsterSchnittstelle& s, const TElsterZeile& z, QString& fehler)
{
    fehler = pruefen(s, 1, false);
    if (!fehler.isEmpty())
        return {};
    TElsterVerarbeitungsProtokoll& p = s.Protokoll();
    // the period: year and month, or "4" and the quarter
    const int jahr = z.value(QStringLiteral("TIMESLICE_YEAR")).toInt();
    const QVariant monat = z.value(QStringLiteral("TIMESLICE_MONTH"));
    const int quartal = z.value(QStringLiteral("TIMESLICE_QUARTER")).toInt();
    QString zeitraum;
    // Month 3 gives "03"; an empty month with quarter 2 gives "42". The quarter is looked at only
    // when the month is empty, so month 13 leaves the period empty and ends in own error 0 even if
    // a valid quarter is stored.
    if (!istLeer(monat) && monat.toInt() >= 1 && monat.toInt() <= 12)
        zeitraum = QStringLiteral("%1").arg(monat.toInt(), 2, 10, QLatin1Char('0'));
    else if (istLeer(monat) && quartal >= 1 && quartal <= 4)
        zeitraum = QStringLiteral("4%1").arg(quartal);
    if (jahr <= 0 || zeitraum.isEmpty()) {
        fehler = p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(0, 1);
        return {};
    }

    s.Herstellernummer = herstellernummer();
    constexpr int formJahr = 2006;
    QString elemente, e;
    s.ErstelleBeraterKennzahlUmsatzSteuerVoranmeldung(s.Firma().NAME1, e);
    elemente += e;
    // Adds an element only when the interface object reports that it built one; `e` is a scratch
    // buffer shared by these calls. The order of the calls below is therefore the order of the
    // elements in the record.
    auto element = [&](const char* spalte, const QVariant& wert) {
        if (s.ErstelleDatenTeilUmsatzSteuerVoranmeldung(QLatin1String(spalte), wert, formJahr, e))
            elemente += e;
    };
    // Flags are sent only when set; a 0 or an empty column leaves the element out.
    for (const char* spalte : { "V_10", "V_22" })
        if (haeltEins(z, spalte))
            element(spalte, true);
    for (const char* spalte :
        { "V_41", "V_44", "V_49", "V_43", "V_48", "V_51", "V_86", "V_35", "V_36", "V_77", "V_76", "V_80", "V_91",
            "V_97", "V_93", "V_95", "V_98", "V_94", "V_96", "V_42", "V_60", "V_45", "V_52", "V_53", "V_73", "V_74",
            "V_84", "V_85", "V_65", "V_66", "V_61", "V_62", "V_67", "V_63", "V_64", "V_59", "V_69", "V_39" }) {
        // An empty amount is skipped, while a stored 0 is still handed to the element builder.
        const QVariant v = z.value(QLatin1String(spalte));
        if (!istLeer(v))
            element(spalte, v.toDouble());
    }
    // Unlike the amounts above, this one is handed over even when the column is empty, then as 0.
    const QVariant v83 = z.value(QStringLiteral("V_83"));
    element("V_83", istLeer(v83) ? 0.0 : v83.toDouble());
    for (const char* spalte : { "V_29", "V_26" })
        if (haeltEins(z, spalte))
            element(spalte, true);

    // The four-digit length is the size of the elements plus 6, which equals the width of the
    // length digits (4) and the "00" behind them (2): 100 characters of elements give "0106". The
    // year keeps two digits, so 2006 becomes "06", and the federal number is filled with zeros on
    // the left to 13 digits.
    const QString satz = QStringLiteral("2000001") + QStringLiteral("11")
        + QString::number(bundesnummer(s)).rightJustified(13, QLatin1Char('0')) + QStringLiteral("58")
        + QStringLiteral("%1").arg(jahr % 100, 2, 10, QLatin1Char('0')) + zeitraum + QStringLiteral("1")
        + QStringLiteral("%1").arg(elemente.size() + 6, 4, 10, QLatin1Char('0')) + QStringLiteral("00")
        + einByte(elemente);
    return satz + QStringLiteral("\r\n");
}

bool ErzeugeSTDUEVDateiUmsatzSteuerVoranmeldung(
    TElsterSchnittstelle& s, const TElsterZeile& zeile, QString& pfad, QString& fehler)
{
    // `pfad` stays empty until the file is completely written, so a caller cannot pick up the path
    // of a partial file.
    pfad.clear();
    fehler.clear();
    const QString pruefsatz = ErzeugeEDS_DPruefsatzUmsatzSteuerVoranmeldung(s);
    QString datenFehler;
    const QString datensatz = ErzeugeEDS_DDatensatzUmsatzSteuerVoranmeldung(s, zeile, datenFehler);
    if (datensatz.isEmpty()) {
        fehler = datenFehler;
        return false;
    }
    const QString ordner = s.TemporaeresVerzeichnis();
    if (ordner.isEmpty()) {
        fehler = QStringLiteral("Der temporäre Ordner für die Datensätze kann nicht angelegt werden.");
        return false;
    }
    // Trimming removes the last line end, without which split() would add an empty third line. The
    // blanks closing the check record survive because the data record follows them.
    const QStringList zeilen = (pruefsatz + datensatz).trimmed().split(QStringLiteral("\r\n"));
    const QString datei = ordner + QStringLiteral("/STDÜV.UST");
    QFile::remove(datei);
    QFile f(datei);
    if (!f.open(QIODevice::WriteOnly)) {
        fehler = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(datei, f.errorString());
        return false;
    }
    QByteArray inhalt;
    for (const QString& z : zeilen)
        inhalt += rtl::toCp1252(z) + "\r\n";
    // QFile buffers its writes, so a full disk may show up only at the flush; without it the
    // function could report success too early.
    if (f.write(inhalt) != inhalt.size() || !f.flush()) {
        fehler = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(datei, f.errorString());
        return false;
    }
    f.close();
    pfad = datei;
    return true;
}

QString ErzeugeEDS_VDatensatzUmsatzSteuerErklaerung(
    TElsterSchnittstelle& s, QString& fehler, QString& bundessteuernummer)
{
    // Cleared first, so that after a failed check the caller does not keep the number of an
    // earlier call.
    bundessteuernummer.clear();
    fehler = pruefen(s, 0, false);
    if (!fehler.isEmpty())
        return {};
    bundessteuernummer = QString::number(bundesnummer(s));
    // Same frame as the pre-return header: 82 characters, the 183 of the sender part, then 10 +
    // 290 + 2100 = 2400 blanks.
    const QString satz = QStringLiteral("V0004") + links(s.Firma().TAXOFFICE.trimmed(), 4) + QStringLiteral("S")
        + bundessteuernummer.rightJustified(13, QLatin1Char('0')) + QStringLiteral("50") + QStringLiteral("2005")
        + QStringLiteral("01") + leer(8) + leer(6) + QStringLiteral("SU") + links(QStringLiteral("EDS-V"), 8) + leer(13)
        + datumZeit(ElsterUmgebung().Jetzt()) + absenderTeil(s) + leer(10) + leer(290) + leer(2100);
    return satz + QStringLiteral("\r\n");
}

QString ErzeugeEDS_DDatensatzUmsatzSteuerErklaerung(TElsterSchnittstelle& s, const TElsterZeile& z, QString& fehler)
{
    fehler = pruefen(s, 1, false);
    if (!fehler.isEmpty())
        return {};
    constexpr int formJahr = 2005;
    QString elemente, e;
    auto element2 = [&](const QString& spalte, const QVariant& wert, const QVariant& wert2) {
        if (s.ErstelleDatenTeilUmsatzSteuerErklaerung(spalte, wert, QString(), wert2, formJahr, e))
            elemente += e;
    };
    // text columns as text, number columns as numbers (empty counts as 0), date columns as
    // dates (an empty date sends nothing)
    auto wert = [&](const QString& spalte) -> QVariant {
        const QVariant v = z.value(spalte);
        TElsterVordruckFeldUStErklaerung feld;
        // A column without a form field for this year keeps its raw value, so an empty one stays
        // empty instead of turning into 0.
        if (!s.Zuordnungen().HoleVordruckFeldUStErklaerungZuDatenbankFeldname(spalte, formJahr, feld))
            return v;
        const QChar k = feld.Kennzeichen;
        if (k == u'C')
            return istLeer(v) ? QString() : v.toString();
        if (k == u'B' || k == u'D' || k == u'K' || k == u'T' || k == u'Z')
            return v;
        return istLeer(v) ? QVariant(0.0) : v;
    };
    auto element = [&](const char* spalte) { element2(QLatin1String(spalte), wert(QLatin1String(spalte)), {}); };
    // Sends the value of one column under the name of another field. The conversion in wert()
    // follows the source column, not the target name.
    auto unter
        = [&](const char* name, const char* quelle) { element2(QLatin1String(name), wert(QLatin1String(quelle)), {}); };
    // `alsWahr` picks the type of the sent value, a boolean true or the number 1. Anything other
    // than a set flag sends nothing.
    auto wennEins = [&](const char* spalte, bool alsWahr) {
        if (haeltEins(z, spalte))
            element2(QLatin1String(spalte), alsWahr ? QVariant(true) : QVariant(1), {});
    };

    // From here on the sequence of calls fixes the sequence of elements in the record, so moving a
    // line changes the output.
    element("TO_NAME");
    wennEins("V_110", false);
    for (const char* spalte : { "A_CO_NAME1", "A_CO_NAME2", "A_CO_KIND", "A_CO_STREET" })
        element(spalte);
    // Postal code and city share one element, for example "12345, Musterstadt".
    element2(QStringLiteral("A_CO_ZIPCODE"),
        z.value(QStringLiteral("A_CO_ZIPCODE")).toString() + QStringLiteral(", ")
            + z.value(QStringLiteral("A_CO_CITY")).toString(),
        {});
    element("A_CO_EMAIL");
    element("A_CO_PHONE");
    // Start and end of a period travel in one element, the end as second value. They bypass
    // wert(), so the stored dates arrive unchanged.
    element2(
        QStringLiteral("A_DATE_FROM1"), z.value(QStringLiteral("A_DATE_FROM1")), z.value(QStringLiteral("A_DATE_TO1")));
    element2(
        QStringLiteral("A_DATE_FROM2"), z.value(QStringLiteral("A_DATE_FROM2")), z.value(QStringLiteral("A_DATE_TO2")));
    wennEins("A_129", false);
    element("B_238");
    element("B_239");
    for (int i = 1; i <= 10; ++i)
        element2(QStringLiteral("ADVISOR%1").arg(i), wert(QStringLiteral("ADVISOR%1").arg(i)), {});
    // Exactly one of the two names is chosen; an empty or missing B_ATTACHMENT_YES counts as no.
    element2(haeltEins(z, "B_ATTACHMENT_YES") ? QStringLiteral("B_ATTACHMENT_YES") : QStringLiteral("B_ATTACHMENT_NO"),
        true, {});
    element("B_SIGNDATE");
    for (const char* spalte : { "C_290_1", "C_290_2", "C_175_1", "C_175_2", "C_176_1", "C_176_2", "C_275_1", "C_275_2",
             "C_195_1", "C_195_2", "C_196_1", "C_196_2", "C_155", "C_156", "C_777", "C_255", "C_256", "C_343_1",
             "C_343_2", "C_257", "C_258", "C_361", "C_317", "C_367", "C_319", "C_SUMME" })
        element(spalte);
    for (const char* spalte :
        { "D_320", "D_761", "D_762", "D_466", "D_467", "D_333", "D_334", "D_759", "D_760", "D_SUMME" })
        element(spalte);
    for (const char* spalte : { "E_370", "E_371", "E_372", "E_369" })
        wennEins(spalte, false);
    for (const char* spalte : { "E_ROW80_1", "E_ROW80_2", "E_ROW80_3", "E_ROW81", "E_ROW82", "E_ROW83", "E_ROW84_1" })
        wennEins(spalte, true);
    for (const char* spalte : { "E_ROW84_2", "E_ROW86_1", "E_ROW86_2", "E_ROW87_1", "E_ROW87_2", "E_ROW88_1",
             "E_ROW88_2", "E_SUM_357", "E_SUM_359" })
        element(spalte);
    // Section F repeats totals already sent from the sections C, D and E, so no separate F columns
    // are read for these four.
    unter("F_ROW92", "C_SUMME");
    unter("F_ROW97", "E_SUM_359");
    element("F_ROW98_SUM");
    unter("F_ROW99", "D_SUMME");
    unter("F_ROW100", "E_SUM_357");
    for (const char* spalte :
        { "F_ROW101_REST", "F_318", "F_331", "F_391", "F_ROW105", "F_ROW106", "F_816", "F_ROW108", "F_820" })
        element(spalte);

    // The elements begin at position 69, behind 68 fixed characters. There is no length field here
    // as in the pre-return.
    const QString satz = QStringLiteral("D0004") + links(s.Firma().TAXOFFICE.trimmed(), 4) + QStringLiteral("S")
        + QString::number(bundesnummer(s)).rightJustified(13, QLatin1Char('0')) + QStringLiteral("50")
        + QStringLiteral("2005") + QStringLiteral("01") + leer(14) + QStringLiteral("SU")
        + links(QStringLiteral("EDS-D"), 8) + leer(13) + einByte(elemente);
    return satz + QStringLiteral("\r\n");
}

QString ZeitraumText(const TElsterZeile& z)
{
    const int jahr = z.value(QStringLiteral("TIMESLICE_YEAR")).toInt();
    const QVariant monat = z.value(QStringLiteral("TIMESLICE_MONTH"));
    if (!istLeer(monat) && monat.toInt() >= 1 && monat.toInt() <= 12)
        return rtl::MonthName(monat.toInt()) + QStringLiteral(" %1").arg(jahr);
    // Reached also with a filled month outside 1 to 12, where the data record builder would refuse
    // the row. With no valid quarter either, the stored TIMESLICE text is shown.
    const int quartal = z.value(QStringLiteral("TIMESLICE_QUARTER")).toInt();
    if (quartal >= 1 && quartal <= 4)
        return QStringLiteral("%1. Quartal %2").arg(quartal).arg(jahr);
    return z.value(QStringLiteral("TIMESLICE")).toString();
}

namespace {

// a failed module call: its return error with the module's text and its error list
void modulFehler(TElsterSchnittstelle& s, int code, const QString& liste)
{
    QString text;
    // Needs the module still loaded, as the text for the code comes from the module itself.
    s.TeleModul()->ErrorMessage(code, text);
    s.Protokoll().ElsterRueckgabeFehlerHinzufuegen(code, text);
    if (!liste.isEmpty())
        s.Protokoll().ElsterPlausiFehlerHinzufuegen(liste);
}

} // namespace

bool ElsterVerarbeiten(TElsterSchnittstelle& s, int art, const TElsterZeile& zeile, bool senden, QString& bericht)
{
    // The empty TElsterLauf means that no step texts are reported and that sending starts without
    // asking for a connection.
    return ElsterVerarbeiten(s, art, zeile, senden, bericht, TElsterLauf());
}

bool ElsterVerarbeiten(
    TElsterSchnittstelle& s, int art, const TElsterZeile& zeile, bool senden, QString& bericht, const TElsterLauf& lauf)
{
    TElsterVerarbeitungsProtokoll& p = s.Protokoll();
    const auto schritt = [&lauf](const char* text) {
        if (lauf.Schritt)
            lauf.Schritt(QString::fromUtf8(text));
    };
    // The same interface object may be used for several runs. Errors left from the last one would
    // otherwise count against this one in the final test.
    p.Clear();
    s.esVeranlagungsZeitraumSetzen(art == 1 ? ZeitraumText(zeile) : QStringLiteral("2005"));
    bool ok = false;
    bool geladen = false;
    // Loading can fail by returning false or by throwing; both leave `geladen` false, skip the
    // whole block and still produce a report.
    try {
        schritt("externes Elster-Modul wird gestartet...");
        geladen = s.LadeDLLTeleModul(senden);
        if (!geladen)
            schritt("Fehler: externes Elster-Modul konnte nicht gestartet werden!");
    } catch (const std::exception&) {
        schritt("Fehler: externes Elster-Modul konnte nicht gestartet werden!");
    }
    if (geladen) {
        TElsterTeleModul& m = *s.TeleModul();
        // the records are cleaned up on every way out, also when a step throws
        struct Aufraeumen
        {
            TElsterSchnittstelle& s;
            bool initialisiert = false;
            ~Aufraeumen()
            {
                // Only a module whose initialisation succeeded is reset, but unloading is
                // requested in either case. As a destructor this also runs while an exception
                // passes through, and on the normal way before the report is built.
                if (s.ModulGeladen() && initialisiert) {
                    s.TeleModul()->ResetDB();
                    s.TeleModul()->SetInitDefaults();
                }
                s.EntladeDLLTeleModul();
            }
        } aufraeumen { s };
        // `fehler` and `r` are captured by reference in the helpers below: a module call fills
        // them and modulFehler() then reads them.
        QString fehler;
        int r = m.SetInitDefaults();
        if (r != 0) {
            schritt("Fehler: externes Elster-Modul konnte nicht initialisiert werden!");
            // the log tells why, so that the result page never reports a clean run here
            modulFehler(s, r, {});
        } else {
            aufraeumen.initialisiert = true;
            ok = true;
        }
        if (ok) {
            // the module's settings file lives beside the transfer settings
            const QString datei = ElsterUmgebung().EinstellungsDatei.isEmpty() ? TElsterEinstellungen::StandardDatei()
                                                                               : ElsterUmgebung().EinstellungsDatei;
            const QString ordner = QFileInfo(datei).absolutePath();
            // The exception leaves the function: the destructor above unloads the module, and
            // `bericht` is not filled.
            if (!QDir().mkpath(ordner) || !SetzeVersionsPfad(ordner))
                throw std::runtime_error("Die Einstellungsdatei des Elster-Moduls konnte nicht geschrieben werden.");
            schritt("Aufbereitung der Daten gestartet");
        }
        QString vorsatz;
        if (ok) {
            QString nummer;
            vorsatz = art == 1 ? ErzeugeEDS_VDatensatzUmsatzSteuerVoranmeldung(s, fehler)
                               : ErzeugeEDS_VDatensatzUmsatzSteuerErklaerung(s, fehler, nummer);
            if (vorsatz.isEmpty()) {
                schritt("Fehler: Aufbereitung des Vorsatzes fehlgeschlagen!");
                p.ElsterRueckgabeFehlerHinzufuegen(2, p.evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(2));
                p.ElsterPlausiFehlerHinzufuegen(fehler);
                ok = false;
            }
        }
        // sending needs a connection; one the run opened itself is closed again afterwards
        bool selbstVerbunden = false;
        const auto verbinden = [&]() {
            // A preview, or a run without the callback, counts as connected, and `selbstVerbunden`
            // stays false.
            if (!senden || !lauf.VerbindungOeffnen)
                return true;
            return lauf.VerbindungOeffnen(p, selbstVerbunden);
        };
        // Closes only a connection this run opened; one that existed before stays open. Resetting
        // the flag makes a second call harmless.
        const auto trennen = [&]() {
            if (selbstVerbunden && lauf.VerbindungSchliessen)
                lauf.VerbindungSchliessen();
            selbstVerbunden = false;
        };
        // the module's check of a record, then its preview (or sending) with the connection
        // open around the call
        const auto ueberpruefen = [&](const auto& aufruf) {
            schritt("Elster-Überprüfung gestartet...");
            if ((r = aufruf()) == 0)
                return true;
            schritt("Fehler: Die Elster-Überprüfung war nicht erfolgreich!");
            modulFehler(s, r, fehler);
            return false;
        };
        const auto vorschau = [&](const auto& aufruf) {
            schritt("Elster-Vorschau...");
            if (!verbinden())
                return false;
            try {
                // The connection is opened only after the check has passed, and it is closed
                // before the result is looked at, so a failed call does not leave it open.
                r = aufruf();
            } catch (...) {
                trennen();
                throw;
            }
            trennen();
            if (r == 0)
                return true;
            schritt("Fehler: Die Elster-Vorschau konnte nicht angezeigt werden!");
            modulFehler(s, r, fehler);
            return false;
        };
        // Returns false in every case, so that the callers can log the error and clear `ok` in one
        // expression.
        const auto datensatzFehler = [&](const QString& plausi) {
            schritt("Fehler: Aufbereitung des Datensatzes fehlgeschlagen!");
            p.ElsterRueckgabeFehlerHinzufuegen(3, p.evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(3));
            p.ElsterPlausiFehlerHinzufuegen(plausi);
            return false;
        };
        if (ok) {
            vorsatz.chop(2); // the module takes the record without its line end
            if (art == 1) {
                QString pfad;
                // A reason containing "|" is logged as it stands; other text, such as a file
                // error, is put behind the line of own error 0.
                if (!ErzeugeSTDUEVDateiUmsatzSteuerVoranmeldung(s, zeile, pfad, fehler))
                    ok = datensatzFehler(fehler.contains(QLatin1Char('|'))
                            ? fehler
                            : p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(0, 1) + QStringLiteral(": ") + fehler);
                else
                    ok = ueberpruefen([&] { return m.CheckA(vorsatz, pfad, fehler); });
                // The short circuit keeps a record that failed its check from being previewed or
                // sent.
                ok = ok && vorschau([&] { return m.ComA99(senden ? 9 : 8, fehler, 1); });
            } else {
                QString datensatz = ErzeugeEDS_DDatensatzUmsatzSteuerErklaerung(s, zeile, fehler);
                // Chopping an empty string leaves it empty, so the test for a failed build still
                // works afterwards.
                datensatz.chop(2);
                if (datensatz.isEmpty())
                    ok = datensatzFehler(fehler);
                else
                    ok = ueberpruefen([&] { return m.Check99(vorsatz, datensatz, fehler); });
                ok = ok && vorschau([&] { return m.Print99(senden ? 11 : 1, fehler); });
            }
        }
    }
    // Built after failures too, so that the caller can show why the run stopped.
    bericht = p.VerarbeitungsProtokollErzeugen(senden ? 1 : 0, art, ElsterUmgebung().Jetzt());
    // A run in which the calls went through still counts as failed when the log holds an error or
    // a return error.
    return ok && p.evpErmittleAnzahlFehler() == 0 && p.LetzterRueckgabeFehler().isEmpty();
}

} // namespace elster
