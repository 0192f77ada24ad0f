// Document numbers: the next number of a kind by its scheme, the duplicate test, the copy of
// a changed number into the lines and the renumbering of a batch of new documents. Numbers
// are read from the committed rows (no counter), so duplicates are tested again on saving.
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uOptionenStand.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

struct TDataModuleVorgaenge::Nummernkreis
{
    // the numbering of a kind: its options of start and digits and the noun of its messages
    Nummernkreis(TVorgangsart art, int startOption, int stellenOption, const char* nomen);

    int schemaOption, startOption, stellenOption;
    // the highest number of the kind, :ID left out, and the highest number in (:MIN_x, :MAX_x];
    // the kind of quotes and orders is tested as an expression, so that only the number's
    // descending index is read, from the top down to the first row that matches
    QString hoechsteNummer;
    QString bereich;
    QString spalte; // names the range parameters
    const char* nomen; // the documents in the range-full message
};

namespace {

// where the numbers of a kind are kept: the header table, its number column and, for the
// kinds that share MOV_ORDERS, the ORDERTYPE of the kind
struct Nummernspalte
{
    QLatin1String tabelle, spalte;
    int vorgangstyp = 0;
};

Nummernspalte nummernspalte(TVorgangsart art, const char* routine = "Vorgangsnummern")
{
    switch (art) {
    case vaAngebot:
        return { QLatin1String("MOV_ORDERS"), QLatin1String("ORDERNO"), 1 };
    case vaAuftrag:
        return { QLatin1String("MOV_ORDERS"), QLatin1String("ORDERNO"), 2 };
    case vaLieferschein:
        return { QLatin1String("MOV_DELIVERIES"), QLatin1String("DELNO") };
    case vaRechnung:
        return { QLatin1String("MOV_INVOICES"), QLatin1String("INVNO") };
    case vaBestellung:
        return { QLatin1String("MOV_PURCHASE"), QLatin1String("PURCHASENO") };
    default:
        throw fb::Error(
            QStringLiteral("%1: keine Nummer für die Vorgangsart %2").arg(QLatin1String(routine)).arg(int(art)));
    }
}

// the kind's condition before the other conditions of a where clause ("" for a table of one
// kind); alsAusdruck keeps the type's index out of the plan
QString typBedingung(const Nummernspalte& n, bool alsAusdruck)
{
    if (n.vorgangstyp == 0)
        return QString();
    return QStringLiteral("(ORDERTYPE%1 = %2) and ")
        .arg(alsAusdruck ? QStringLiteral(" + 0") : QString())
        .arg(n.vorgangstyp);
}

const QString CRLF = QStringLiteral("\r\n");

void bereichVoll(int schema, const char* nomen)
{
    const QString weitere
        = QStringLiteral("Um weitere ") + QString::fromUtf8(nomen) + QStringLiteral(" erfassen zu können, müssen Sie ");
    QString rat;
    if (schema == nkJahr)
        rat = weitere + QStringLiteral("die einfache fortlaufende Nummerierung wählen.");
    else if (schema == nkTag)
        rat = weitere
            + QStringLiteral("entweder die einfache fortlaufende Nummerierung wählen oder morgen weitermachen.");
    else
        rat = weitere
            + QStringLiteral(
                "entweder die einfache fortlaufende Nummerierung wählen oder nächsten Monat weitermachen.");
    VorgangFragen({ .art = TVorgangsFrage::Art::Warnung,
        .titel = QStringLiteral("Maximale Zahl erreicht..."),
        .text = QStringLiteral("Maximale Zahl für diesen Nummernkreis ist erreicht worden!") + CRLF + CRLF + rat });
}

// a number of at most ten digits written as text; false when it does not fit 32 bits
bool alsZahl(const QString& text, int& zahl)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        return false;
    zahl = int(n);
    return true;
}

QString zweistellig(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace {

// The options the engine reads: the default terms, the scheme, start and digits of every
// kind's numbers and whether a 1:1 invoice's chain takes its individual fields. The first of
// them an operation needs brings all of them in one statement; any other option is read by
// itself.
constexpr std::array<int, 18> EngineOptionen { 3, 4, 5, 6, 7, 27, 29, 30, 32, 33, 35, 36, 38, 39, 41, 43, 45,
    OptionKetteIndividuell };

} // namespace

// The options are read on the engine's own connection: an engine on an attachment of its own
// (another thread) never shares the main module's statements. An option never set counts as
// not set, as the main module reads it.
// An option is read once per document transaction and operation, and kept beyond while its
// row stays as read (see GelesenesPruefen).
std::optional<QString> TDataModuleVorgaenge::optionsText(int option)
{
    if (const unsigned stand = OptionenGeschrieben().load(); stand != optionenStand_) {
        optionen_.clear();
        lesestand_->vergessen(LesungOptionen);
        optionenStand_ = stand;
    }
    GelesenesPruefen();
    if (const auto gelesen = optionen_.find(option); gelesen != optionen_.end())
        return gelesen->second;
    const bool bekannt = std::find(EngineOptionen.begin(), EngineOptionen.end(), option) != EngineOptionen.end();
    std::map<int, std::optional<QString>> gelesen;
    QString bedingung;
    TLesestand::Abdruck abdruck;
    try {
        fb::Cursor c(verbindung_);
        if (bekannt) {
            QStringList ids;
            for (int id : EngineOptionen) {
                ids << QString::number(id);
                gelesen[id] = std::nullopt;
            }
            bedingung = QStringLiteral("ID in (%1)").arg(ids.join(u", "));
        } else {
            bedingung = QStringLiteral("ID = %1").arg(option);
            gelesen[option] = std::nullopt;
        }
        c.setSql(QStringLiteral("select ID, OPTIONVALUE, %1 from SYS_OPTIONS where %2")
                     .arg(TLesestand::spalten(QStringLiteral("ID")), bedingung));
        for (c.open(); !c.eof(); c.next()) {
            TLesestand::zaehlen(abdruck, c);
            if (!c.fields(1).isNull())
                gelesen[c.fields(0).asInteger()] = c.fields(1).asString();
        }
    } catch (const std::exception&) {
        // an option that cannot be read counts as not set (and is tried again next time)
        return std::nullopt;
    }
    lesestand_->merken(LesungOptionen, QStringLiteral("SYS_OPTIONS"), QStringLiteral("ID"), bedingung, abdruck);
    optionen_.merge(gelesen);
    return optionen_[option];
}

// an option's text as a number; the default when empty or not a number
int TDataModuleVorgaenge::optionAlsZahl(int option, int vorgabe)
{
    const std::optional<QString> text = optionsText(option);
    if (!text)
        return vorgabe;
    bool ok = false;
    const int n = text->trimmed().toInt(&ok);
    return ok ? n : vorgabe;
}

// an option never set reads as not set, as the main module reads an option without a default
bool TDataModuleVorgaenge::optionWahr(int option)
{
    const std::optional<QString> text = optionsText(option);
    return text && text->trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

int TDataModuleVorgaenge::nummernOption(TVorgangsart art)
{
    switch (art) {
    case vaAngebot:
        return 27;
    case vaAuftrag:
        return 30;
    case vaLieferschein:
        return 33;
    case vaRechnung:
        return 36;
    case vaBestellung:
        return 3;
    default:
        return 0;
    }
}

int TDataModuleVorgaenge::naechsteNummer(const Nummernkreis& kreis, int id)
{
    const int schema = optionAlsZahl(kreis.schemaOption, nkTag);
    const QString& spalte = kreis.spalte;

    // the highest number in (min, max]: NULL when there is none. Looked for first from the
    // highest number of the kind this engine found before, which the number's index reaches
    // at once; only when nothing is there any more (documents deleted, another range) the
    // whole range is read. Either way the result is the same.
    qint64& gesehen = hoechsteGesehen_[kreis.schemaOption];
    auto bereichLesen = [&](qint64 min, qint64 max) -> QVariant {
        fb::Statement s(verbindung_);
        s.setSql(kreis.bereich);
        s.paramByName(QStringLiteral("MIN_") + spalte).setInt64(min);
        s.paramByName(QStringLiteral("MAX_") + spalte).setInt64(max);
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        return s.hasRow() ? s.fields(0).value() : QVariant();
    };
    auto hoechsteImBereich = [&](qint64 min, qint64 max) -> QVariant {
        QVariant nr;
        if (gesehen > min && gesehen <= max)
            nr = bereichLesen(gesehen - 1, max);
        if (nr.isNull())
            nr = bereichLesen(min, max);
        if (!nr.isNull())
            gesehen = nr.toLongLong();
        return nr;
    };

    switch (schema) {
    case nkFortlaufend: {
        const int start = optionAlsZahl(kreis.startOption, 0);
        QVariant nr;
        if (gesehen > 0)
            nr = bereichLesen(gesehen - 1, std::numeric_limits<int>::max());
        if (nr.isNull()) {
            fb::Statement s(verbindung_);
            s.setSql(kreis.hoechsteNummer);
            s.paramByName(QStringLiteral("ID")).setInteger(id);
            s.execute();
            if (s.hasRow())
                nr = s.fields(0).value();
        }
        if (!nr.isNull())
            gesehen = nr.toLongLong();
        const int hoechste = nr.isNull() ? 0 : nr.toInt();
        return hoechste >= start ? hoechste + 1 : start;
    }
    case nkJahr: {
        int stellen = optionAlsZahl(kreis.stellenOption, 4);
        // more digits would not fit a 32-bit number
        if (stellen < 1 || stellen > 6)
            stellen = 4;
        const QString erste = QString(stellen - 1, QLatin1Char('0')) + QLatin1Char('1');
        const QString jahr = QString::number(Startjahr);
        const qint64 min = (jahr + QString(stellen, QLatin1Char('0'))).toLongLong();
        const qint64 max = (jahr + QString(stellen, QLatin1Char('9'))).toLongLong();
        const QVariant nr = hoechsteImBereich(min, max);
        if (!nr.isNull() && nr.toLongLong() == max) {
            bereichVoll(schema, kreis.nomen);
            return NummernkreisVoll;
        }
        int ergebnis = 0;
        if (nr.isNull()) {
            alsZahl(jahr + erste, ergebnis);
            return ergebnis;
        }
        const QString text = nr.toString();
        bool ok = false;
        const int nrJahr = text.left(4).toInt(&ok);
        if (!ok)
            alsZahl(QString::number(Heute().year()) + erste, ergebnis);
        else if (nrJahr < Startjahr)
            alsZahl(jahr + erste, ergebnis);
        else
            ergebnis = nr.toInt() + 1;
        return ergebnis;
    }
    case nkTag:
    case nkMonat: {
        // the date (or month) followed by a counter of two (four) digits; it starts again at 1
        // on the next day (in the next month)
        const QDate heute = Heute();
        const bool tag = schema == nkTag;
        const int stellen = tag ? 2 : 4;
        const QString prefix
            = QString::number(heute.year()) + zweistellig(heute.month()) + (tag ? zweistellig(heute.day()) : QString());
        const qint64 max = (prefix + QString(stellen, QLatin1Char('9'))).toLongLong();
        const QVariant nr = hoechsteImBereich((prefix + QString(stellen, QLatin1Char('0'))).toLongLong(), max);
        if (!nr.isNull() && nr.toLongLong() == max) {
            bereichVoll(schema, kreis.nomen);
            return NummernkreisVoll;
        }
        int ergebnis = 0;
        alsZahl(prefix + QString(stellen - 1, QLatin1Char('0')) + QLatin1Char('1'), ergebnis);
        if (nr.isNull())
            return ergebnis;
        const QString text = nr.toString();
        const QDate datum(text.left(4).toInt(), text.mid(4, 2).toInt(), tag ? text.mid(6, 2).toInt() : heute.day());
        if (!datum.isValid() || heute > datum)
            return ergebnis;
        return nr.toInt() + 1;
    }
    default:
        return 0;
    }
}

TDataModuleVorgaenge::Nummernkreis::Nummernkreis(
    TVorgangsart art, int startOption, int stellenOption, const char* nomen)
    : schemaOption(nummernOption(art))
    , startOption(startOption)
    , stellenOption(stellenOption)
    , nomen(nomen)
{
    const Nummernspalte n = nummernspalte(art);
    hoechsteNummer = QStringLiteral("select MAX(%2) as VORGNR from %1 where %3ID <> :ID")
                         .arg(n.tabelle, n.spalte, typBedingung(n, true));
    bereich
        = QStringLiteral("select MAX(%2) as VORGNR from %1 where (%2 > :MIN_%2) and (%2 <= :MAX_%2) and %3(ID <> :ID)")
              .arg(n.tabelle, n.spalte, typBedingung(n, true));
    spalte = n.spalte;
}

int TDataModuleVorgaenge::NaechsteAngebotsnummerErmitteln(int id)
{
    static const Nummernkreis kreis(vaAngebot, 29, 39, "Angebote");
    return naechsteNummer(kreis, id);
}

int TDataModuleVorgaenge::NaechsteAuftragsnummerErmitteln(int id)
{
    static const Nummernkreis kreis(vaAuftrag, 32, 41, "Aufträge");
    return naechsteNummer(kreis, id);
}

int TDataModuleVorgaenge::NaechsteLieferscheinnummerErmitteln(int id)
{
    static const Nummernkreis kreis(vaLieferschein, 35, 43, "Lieferscheine");
    return naechsteNummer(kreis, id);
}

int TDataModuleVorgaenge::NaechsteRechnungsnummerErmitteln(int id)
{
    static const Nummernkreis kreis(vaRechnung, 38, 45, "Rechnungen");
    return naechsteNummer(kreis, id);
}

int TDataModuleVorgaenge::NaechsteBestellnummerErmitteln(int id)
{
    static const Nummernkreis kreis(vaBestellung, 4, 5, "Bestellungen");
    return naechsteNummer(kreis, id);
}

bool TDataModuleVorgaenge::VorgangsnummerDoppelt(TVorgangsart art, int nummer, int id)
{
    const Nummernspalte n = nummernspalte(art, "VorgangsnummerDoppelt");
    fb::Statement& s = IB_CursorVorgangsnummernCheck;
    // the number's index finds it; the kind's index matches nearly every row and, with
    // statistics older than the rows, would be read whole beside it (a cost that grows with the
    // documents): the kind is tested as an expression
    s.setSql(QStringLiteral("SELECT ID FROM %1 WHERE (%2%3=:VNO AND ID<>:VID)")
                 .arg(n.tabelle, typBedingung(n, true), n.spalte));
    s.paramByName(QStringLiteral("VNO")).setInteger(nummer);
    s.paramByName(QStringLiteral("VID")).setInteger(id);
    s.execute();
    return s.hasRow();
}

std::vector<bool> TDataModuleVorgaenge::VorgangsnummernDoppelt(const std::vector<Nummernfrage>& fragen)
{
    std::vector<bool> doppelt(fragen.size(), false);
    if (fragen.empty())
        return doppelt;
    // the test of each number as above (the kind as an expression), a row with its index for
    // each duplicate
    QStringList teile;
    for (size_t i = 0; i < fragen.size(); ++i) {
        const Nummernspalte n = nummernspalte(fragen[i].art, "VorgangsnummerDoppelt");
        teile << QStringLiteral("select %1 from RDB$DATABASE where exists (select ID from %2 where (%3%4=:VNO%1 and "
                                "ID<>:VID%1))")
                     .arg(i)
                     .arg(n.tabelle, typBedingung(n, true), n.spalte);
    }
    fb::Cursor c(verbindung_);
    c.setSql(teile.join(QStringLiteral(" union all ")));
    for (size_t i = 0; i < fragen.size(); ++i) {
        c.paramByName(QStringLiteral("VNO%1").arg(i)).setInteger(fragen[i].nummer);
        c.paramByName(QStringLiteral("VID%1").arg(i)).setInteger(fragen[i].id);
    }
    for (c.open(); !c.eof(); c.next())
        doppelt[size_t(c.fields(0).asInteger())] = true;
    return doppelt;
}

// ---------------------------------------------------------------- cascade into the lines

namespace {

// runs the statements in order with the parameters bound; false when one raised
bool kaskade(fb::Statement& s, fb::Transaction& t, const std::vector<std::pair<QString, TParameterListe>>& schritte)
{
    try {
        s.setTransaction(&t);
        for (const auto& [sql, params] : schritte) {
            s.setSql(sql);
            for (const auto& [name, wert] : params)
                s.paramByName(name).setValue(wert);
            s.execute();
        }
        return true;
    } catch (const std::exception&) {
        // the caller rolls back to its savepoint and reports the routine by name
        return false;
    }
}

} // namespace

bool TDataModuleVorgaenge::UpdateAngebotsnummer(int neu, int angebotID, fb::Transaction* transaktion)
{
    return kaskade(IB_CursorVorgangsnummernUpDate, transaktionOder(transaktion),
        { { QStringLiteral("UPDATE MOV_ORDERS_POSITIONS SET ORDERNO=:VNO WHERE ORDERID=:VID"),
            { { QStringLiteral("VNO"), neu }, { QStringLiteral("VID"), angebotID } } } });
}

// Delivery-note and invoice lines are found by the old number and, since quotes and a
// duplicate order may share that number, only where they point at a line of this order.
bool TDataModuleVorgaenge::UpdateAuftragsnummer(int alt, int neu, int auftragID, bool lieferscheinPositionen,
    bool rechnungsPositionen, fb::Transaction* transaktion)
{
    std::vector<std::pair<QString, TParameterListe>> schritte {
        { QStringLiteral("UPDATE MOV_ORDERS_POSITIONS SET ORDERNO=:VNO WHERE ORDERID=:VID"),
            { { QStringLiteral("VNO"), neu }, { QStringLiteral("VID"), auftragID } } }
    };
    const TParameterListe params { { QStringLiteral("VNO"), neu }, { QStringLiteral("VNO_OLD"), alt },
        { QStringLiteral("VID"), auftragID } };
    if (lieferscheinPositionen)
        schritte.push_back({ QStringLiteral("UPDATE MOV_DELIVERIES_POSITIONS SET ORDERNO=:VNO WHERE ORDERNO=:VNO_OLD "
                                            "AND ORDPOSID IN (SELECT ID FROM MOV_ORDERS_POSITIONS WHERE ORDERID=:VID)"),
            params });
    if (rechnungsPositionen)
        schritte.push_back({ QStringLiteral("UPDATE MOV_INVOICES_POSITIONS SET ORDERNO=:VNO WHERE ORDERNO=:VNO_OLD "
                                            "AND ORDPOSID IN (SELECT ID FROM MOV_ORDERS_POSITIONS WHERE ORDERID=:VID)"),
            params });
    return kaskade(IB_CursorVorgangsnummernUpDate, transaktionOder(transaktion), schritte);
}

bool TDataModuleVorgaenge::UpdateLieferscheinnummer(
    int alt, int neu, bool rechnungsPositionen, fb::Transaction* transaktion, int lieferscheinID)
{
    if (!rechnungsPositionen)
        return true;
    TParameterListe params { { QStringLiteral("VNO"), neu }, { QStringLiteral("VNO_OLD"), alt } };
    QString sql = QStringLiteral("UPDATE MOV_INVOICES_POSITIONS SET DELNO=:VNO WHERE DELNO=:VNO_OLD");
    if (lieferscheinID > 0) {
        sql += QStringLiteral(" AND DELPOSID IN (SELECT ID FROM MOV_DELIVERIES_POSITIONS WHERE DELID=:VID)");
        params.push_back({ QStringLiteral("VID"), lieferscheinID });
    }
    return kaskade(IB_CursorVorgangsnummernUpDate, transaktionOder(transaktion), { { sql, params } });
}

bool TDataModuleVorgaenge::UpdateBestellnummer(int neu, int bestellungID, fb::Transaction* transaktion)
{
    return kaskade(IB_CursorVorgangsnummernUpDate, transaktionOder(transaktion),
        { { QStringLiteral("UPDATE MOV_PURCHASE_POSITIONS SET PURCHASENO=:VNO WHERE PURCHASEID=:VID"),
            { { QStringLiteral("VNO"), neu }, { QStringLiteral("VID"), bestellungID } } } });
}

// ---------------------------------------------------------------- renumbering a batch

bool TDataModuleVorgaenge::PruefeVorgangsNummern(int kategorie, int& nummer, fb::Transaction* transaktion, int id)
{
    fb::Transaction& t = transaktionOder(transaktion);
    fb::Statement& s = IBOQueryVorgangsnummernAktualisieren;
    s.setTransaction(&t);
    try {
        TVorgangsart art;
        std::function<int()> naechste;
        std::function<bool(int alt, int neu)> kaskadieren;
        switch (kategorie) {
        case tbAngebot:
            art = vaAngebot;
            naechste = [&] { return NaechsteAngebotsnummerErmitteln(id); };
            kaskadieren = [&](int, int neu) { return UpdateAngebotsnummer(neu, id, &t); };
            break;
        case tbAuftrag:
            art = vaAuftrag;
            naechste = [&] { return NaechsteAuftragsnummerErmitteln(id); };
            kaskadieren = [&](int alt, int neu) { return UpdateAuftragsnummer(alt, neu, id, true, true, &t); };
            break;
        case tbLieferschein:
            art = vaLieferschein;
            naechste = [&] { return NaechsteLieferscheinnummerErmitteln(id); };
            kaskadieren = [&](int alt, int neu) { return UpdateLieferscheinnummer(alt, neu, true, &t, id); };
            break;
        case tbRechnung:
            art = vaRechnung;
            naechste = [&] { return NaechsteRechnungsnummerErmitteln(id); };
            kaskadieren = [](int, int) { return true; };
            break;
        case tbBestellung:
            art = vaBestellung;
            naechste = [&] { return NaechsteBestellnummerErmitteln(id); };
            kaskadieren = [&](int, int neu) { return UpdateBestellnummer(neu, id, &t); };
            break;
        default:
            return true;
        }
        if (!VorgangsnummerDoppelt(art, nummer, id))
            return true;
        const int neu = naechste();
        if (neu == NummernkreisVoll)
            return false;
        const Nummernspalte n = nummernspalte(art);
        s.setSql(QStringLiteral("update %1 set %2=:%2 where ID=:ID").arg(n.tabelle, n.spalte));
        s.paramByName(n.spalte).setInteger(neu);
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        if (!kaskadieren(nummer, neu))
            return false;
        nummer = neu;
        return true;
    } catch (const std::exception&) {
        // the caller reports the failed renumbering; the number stays as it was
        return false;
    }
}
