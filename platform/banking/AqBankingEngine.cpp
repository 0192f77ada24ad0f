/*
 * Answers XML banking requests through AqBanking and returns an XML response. execute parses the
 * request, opens a session on the settings folder and passes control to one of four handlers: two
 * account set-up steps, statement retrieval or payments. While a handler runs, PIN prompts and
 * bank messages come back through askPin and log, which fill the cancel flag, the secrets to mask
 * and the message list; the handlers read the flag and the messages afterwards to choose their
 * answer. That state belongs to one call and is cleared at its start. Bank and account problems
 * become response documents, while malformed requests throw EngineError.
 */
#include "platform/banking/AqBankingEngine.h"

#include "platform/banking/Protocol.h"
#include "platform/banking/internal/AqBankingSitzung.h"
#include "platform/banking/internal/Kontoauszug.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamWriter>
#include <aqbanking/banking.h>
#include <aqbanking/banking_bankinfo.h>
#include <aqbanking/banking_online.h>
#include <aqbanking/banking_transaction.h>
#include <aqbanking/types/account_spec.h>
#include <aqbanking/types/balance.h>
#include <aqbanking/types/imexporter_accountinfo.h>
#include <aqbanking/types/imexporter_context.h>
#include <aqbanking/types/transaction.h>
#include <aqbanking/types/value.h>
#include <gwenhywfar/db.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace banking {

using intern::fromC;
using intern::providerControl;
using intern::Sitzung;

namespace {

// days between sending a debit and collecting it (covers first and recurring debits)
constexpr int kVorlaufLastschrift = 7;

// an amount of AqBanking or of a payment in whole cents, by the money type; nullopt for no
// number and for one beyond any amount
std::optional<qint64> inCent(double betrag)
{
    // Working in whole cents lets amounts be compared and added exactly, which doubles do not
    // allow. Callers decide what an unusable amount means: a payment is refused, a statement line
    // counts as 0 in the sum.
    try {
        return rtl::Money::fromAmount(betrag).toCents();
    } catch (const rtl::MoneyRangeError&) {
        return std::nullopt;
    }
}

// Calls `fn` with the settings of every FinTS user of AqBanking's folder until it answers true.
template<class Fn> void jederBenutzer(const QString& folder, Fn fn)
{
    // Sorted by name, so the order of the visits is fixed. The settings are freed after each
    // callback, so `fn` must copy what it wants to keep.
    const QDir dir(folder + QStringLiteral("/settings6/users"));
    for (const QString& name : dir.entryList({ QStringLiteral("*.conf") }, QDir::Files, QDir::Name)) {
        GWEN_DB_NODE* db = GWEN_DB_Group_new("user");
        // A file that cannot be read is passed over: the callback runs only after a successful
        // read, and the loop goes on with the next file.
        const bool fertig
            = GWEN_DB_ReadFile(db, QFile::encodeName(dir.filePath(name)).constData(), GWEN_DB_FLAGS_DEFAULT) == 0
            && fn(db);
        GWEN_DB_Group_free(db);
        if (fertig)
            return;
    }
}

// the unique id of the FinTS user of a bank code and user id; 0 when there is none
uint32_t findeBenutzer(const QString& folder, const QString& blz, const QString& benutzer)
{
    uint32_t id = 0;
    // A matching user without a unique id leaves `id` at 0, so the search continues with the next
    // file.
    jederBenutzer(folder, [&](GWEN_DB_NODE* db) {
        if (fromC(GWEN_DB_GetCharValue(db, "bankCode", 0, "")) == blz
            && fromC(GWEN_DB_GetCharValue(db, "userId", 0, "")) == benutzer)
            id = static_cast<uint32_t>(GWEN_DB_GetIntValue(db, "uniqueId", 0, 0));
        return id != 0;
    });
    return id;
}

// the days back a bank serves statements, from the bank parameters a user of that bank
// received; 0 when no user of the bank has them yet
int statementTage(const QString& folder, const QString& blz)
{
    int tage = 0;
    jederBenutzer(folder, [&](GWEN_DB_NODE* db) {
        if (fromC(GWEN_DB_GetCharValue(db, "bankCode", 0, "")) != blz)
            return false;
        // The group exists only after the bank has sent its parameters; without it `kaz` is null
        // and the user contributes 0 days.
        GWEN_DB_NODE* kaz = GWEN_DB_GetGroup(db, GWEN_PATH_FLAGS_NAMEMUSTEXIST, "data/backend/bpd/bpdjobs/HIKAZS");
        // The job can have several subgroups, and the longest period among them counts: 90 and 360
        // give 360. The first user of the bank with a period above 0 ends the search.
        for (GWEN_DB_NODE* v = kaz ? GWEN_DB_GetFirstGroup(kaz) : nullptr; v; v = GWEN_DB_GetNextGroup(v))
            tage = std::max(tage, GWEN_DB_GetIntValue(v, "StoreDays", 0, 0));
        return tage > 0;
    });
    return tage;
}

// the account of AqBanking for bank code and account number; nullptr when it is not set up
struct KontoListe
{
    // Owns the list that findeKonto fills. The account it returns points into this list, so the
    // KontoListe must outlive each use of that pointer.
    AB_ACCOUNT_SPEC_LIST* list = nullptr;
    ~KontoListe()
    {
        if (list)
            AB_AccountSpec_List_free(list);
    }
};

const AB_ACCOUNT_SPEC* findeKonto(KontoListe& l, AB_BANKING* ab, const QString& blz, const QString& konto)
{
    if (AB_Banking_GetAccountSpecList(ab, &l.list) < 0 || !l.list)
        return nullptr;
    // Account numbers are compared without leading zeros, since the two sides may pad them
    // differently: "0012345" matches "12345". The bank code must match exactly.
    const auto ohneNullen = [](QString s) {
        while (s.startsWith(QLatin1Char('0')))
            s.remove(0, 1);
        return s;
    };
    for (AB_ACCOUNT_SPEC* a = AB_AccountSpec_List_First(l.list); a; a = AB_AccountSpec_List_Next(a))
        if (fromC(AB_AccountSpec_GetBankCode(a)) == blz
            && ohneNullen(fromC(AB_AccountSpec_GetAccountNumber(a))) == ohneNullen(konto))
            return a;
    return nullptr;
}

// the PIN/TAN server of a German bank code in AqBanking's bank directory; empty when unknown
QString PinTanServer(AB_BANKING* ab, const QString& blz)
{
    if (blz.isEmpty())
        return {};
    AB_BANKINFO* info = AB_Banking_GetBankInfo(ab, "de", "", blz.toUtf8().constData());
    if (!info)
        return {};
    QString server;
    // Takes the first HBCI service in PINTAN mode that has an address; one with an empty address
    // does not end the loop. The string is copied out before the directory entry is freed.
    if (AB_BANKINFO_SERVICE_LIST* dienste = AB_BankInfo_GetServices(info))
        for (AB_BANKINFO_SERVICE* d = AB_BankInfoService_List_First(dienste); d && server.isEmpty();
             d = AB_BankInfoService_List_Next(d))
            if (fromC(AB_BankInfoService_GetType(d)).compare(QLatin1String("HBCI"), Qt::CaseInsensitive) == 0
                && fromC(AB_BankInfoService_GetMode(d)).compare(QLatin1String("PINTAN"), Qt::CaseInsensitive) == 0)
                server = fromC(AB_BankInfoService_GetAddress(d)).trimmed();
    AB_BankInfo_free(info);
    // The directory may list a bare host name, so the scheme is added only when the address has
    // none.
    if (!server.isEmpty() && !server.contains(QLatin1String("://")))
        server.prepend(QStringLiteral("https://"));
    return server;
}

// A missing date becomes an invalid QDate, which callers test with isValid before they write an
// element.
QDate zuQDate(const GWEN_DATE* d)
{
    return d ? QDate(GWEN_Date_GetYear(d), GWEN_Date_GetMonth(d), GWEN_Date_GetDay(d)) : QDate();
}

// Holds a GWEN_DATE for the length of a scope. An invalid QDate leaves `d` null, which the
// statement request takes as "no limit on this side".
struct GwenDatum
{
    GWEN_DATE* d = nullptr;
    explicit GwenDatum(const QDate& q)
        : d(q.isValid() ? GWEN_Date_fromGregorian(q.year(), q.month(), q.day()) : nullptr)
    {
    }
    ~GwenDatum()
    {
        if (d)
            GWEN_Date_free(d);
    }
};

// the commands of one call and the context that receives their results
class Auftraege
{
public:
    Auftraege() = default;
    // Frees the commands along with the list. Once a command has been pushed, a handler can
    // therefore return early without freeing it; copying is disabled because two owners would free
    // it twice.
    ~Auftraege() { AB_Transaction_List2_freeAll(list_); }
    Auftraege(const Auftraege&) = delete;
    Auftraege& operator=(const Auftraege&) = delete;
    AB_TRANSACTION_LIST2* get() const { return list_; }

private:
    AB_TRANSACTION_LIST2* list_ = AB_Transaction_List2_new();
};

// The account infos, balances and transactions read from this context are pointers into it, so it
// has to stay alive until the response is written.
class Kontext
{
public:
    Kontext() = default;
    ~Kontext() { AB_ImExporterContext_free(ctx_); }
    Kontext(const Kontext&) = delete;
    Kontext& operator=(const Kontext&) = delete;
    AB_IMEXPORTER_CONTEXT* get() const { return ctx_; }

private:
    AB_IMEXPORTER_CONTEXT* ctx_ = AB_ImExporterContext_new();
};

// ---- the response document

class Antwort
{
public:
    // The writer works directly on text_, which is declared before it and so is built first and
    // destroyed last.
    Antwort()
        : w_(&text_)
    {
        w_.writeStartElement(QStringLiteral("ZR_RESPONSE"));
    }
    void kopf(const char* ergebnis, const QString& meldung)
    {
        w_.writeStartElement(QStringLiteral("Header"));
        w_.writeTextElement(QStringLiteral("Ergebnis"), QString::fromLatin1(ergebnis));
        w_.writeTextElement(QStringLiteral("Meldung"), meldung);
        w_.writeEndElement();
    }
    // Leaves the element open so that the caller can write the content of the transaction into it;
    // fertig or an explicit end element closes it.
    void startTransaktion(const char* ergebnis, const QString& meldung)
    {
        w_.writeStartElement(QStringLiteral("BusinessTransaction"));
        w_.writeAttribute(QStringLiteral("ID"), QString::fromLatin1(kTransactionID));
        w_.writeAttribute(QStringLiteral("Ergebnis"), QString::fromLatin1(ergebnis));
        w_.writeAttribute(QStringLiteral("Meldung"), meldung);
        w_.writeTextElement(QStringLiteral("SecurityID"), QStringLiteral("0"));
    }
    QXmlStreamWriter& w() { return w_; }
    QString fertig()
    {
        // writeEndDocument closes the elements that are still open, which is why handlers may
        // return in the middle of a nesting.
        w_.writeEndDocument();
        return text_;
    }

private:
    QString text_;
    QXmlStreamWriter w_;
};

QString fehlerAntwort(const char* ergebnis, const QString& meldung, bool mitTransaktion)
{
    Antwort a;
    // With a transaction the header says only RC_WARNING and the actual result code stands on the
    // transaction; without one the header carries the code itself.
    a.kopf(mitTransaktion ? RC_WARNING : ergebnis, meldung);
    if (mitTransaktion) {
        a.startTransaktion(ergebnis, meldung);
        a.w().writeEndElement();
    }
    return a.fertig();
}

// the purpose text split into lines of at most 27 characters
QStringList zweckZeilen(const QString& zweck)
{
    QStringList zeilen;
    for (const QString& absatz : zweck.split(QLatin1Char('\n'))) {
        const QString t = absatz.trimmed();
        // A paragraph of 60 characters gives lines of 27, 27 and 6. An empty paragraph gives no
        // line, because the loop does not run for it.
        for (qsizetype i = 0; i < t.size(); i += kZeilenLaenge)
            zeilen << t.mid(i, kZeilenLaenge);
    }
    return zeilen;
}

} // namespace

// ---- IBAN of a German account

QString IbanAusKonto(const QString& blz, const QString& konto)
{
    static const QRegularExpression iban(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{10,30}$"));
    // Spaces are removed and letters raised before the pattern is tried, so an IBAN typed in
    // groups of four is recognised and returned in compact form; bank code and padding are then
    // not used.
    const QString k = konto.trimmed().toUpper().remove(QLatin1Char(' '));
    if (iban.match(k).hasMatch())
        return k;
    const QString bban = blz.trimmed() + k.rightJustified(10, QLatin1Char('0'));
    // check digits: the account with "DE00" moved behind it, letters as numbers, mod 97
    const QString zahl = bban + QStringLiteral("131400");
    int rest = 0;
    // The number has too many digits for a 64-bit integer, so the remainder is carried along digit
    // by digit. Bank code 12345678 with account 90 gives 123456780000000090131400, remainder 59,
    // check digits 98 - 59 = 39 and so DE39123456780000000090.
    for (const QChar c : zahl) {
        // A character that is no digit, in the bank code or the account, makes the result empty;
        // zahlungenSenden reports that as invalid bank details.
        if (!c.isDigit())
            return {};
        rest = (rest * 10 + c.digitValue()) % 97;
    }
    // The remainder lies between 0 and 96, so the check value lies between 2 and 98 and is padded
    // to two digits.
    return QStringLiteral("DE%1").arg(98 - rest, 2, 10, QLatin1Char('0')) + bban;
}

// ---- the default PIN prompt

std::optional<QString> PinDialogAbfragen(const PinAnfrage& anfrage)
{
    // A title supplied with the request wins; otherwise the default depends on whether a TAN or a
    // PIN is asked for.
    const QString titel = anfrage.titel.isEmpty()
        ? (anfrage.tan ? QStringLiteral("TAN-Eingabe") : QStringLiteral("PIN-Eingabe"))
        : anfrage.titel;
    return ui::passwordBox(titel, anfrage.text, QStringLiteral("PinDialog"));
}

// ---- the engine

AqBankingEngine::AqBankingEngine(QString settingsFolder, QObject* parent)
    : Engine(parent)
    , folder_(std::move(settingsFolder))
    , pinQuelle_(PinDialogAbfragen)
{
}

AqBankingEngine::~AqBankingEngine() = default;

QString AqBankingEngine::settingsFolderFor(const QString& mandant)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/aqbanking/") + mandant;
}

std::optional<QString> AqBankingEngine::askPin(const PinAnfrage& anfrage)
{
    // Logs only the kind of prompt. The answer itself is not yet among the secrets here, so it
    // must not appear in this line.
    log(anfrage.tan ? QStringLiteral("TAN-Abfrage") : QStringLiteral("PIN-Abfrage"));
    // No answer, or no prompt function at all, counts as a cancel by the user. The flag lets the
    // handlers tell a cancel from a bank error after AqBanking returns. An empty answer is not
    // kept as a secret, since replacing an empty string would insert the mask between all
    // characters.
    auto v = pinQuelle_ ? pinQuelle_(anfrage) : std::nullopt;
    if (!v)
        abgebrochen_ = true;
    else if (!v->isEmpty())
        secrets_ << *v;
    return v;
}

void AqBankingEngine::log(const QString& line)
{
    if (line.isEmpty())
        return;
    // Masking comes first, so both the stored bank messages and the progress signal get the text
    // without the PINs and TANs entered during this call.
    QString masked = line;
    for (const QString& s : secrets_)
        masked.replace(s, QStringLiteral("****"));
    // the bank's own messages: "HBCI: 9931 - text (M)" and the like
    static const QRegularExpression meldung(QStringLiteral("\\b([0-9]{4}) - (.*)$"));
    // Keeps the code and the text and drops a trailing letter in brackets: "HBCI: 9931 - text (M)"
    // is stored as "9931 text". bankFehler relies on this form.
    const auto m = meldung.match(masked);
    if (m.hasMatch())
        meldungen_ << m.captured(1) + QLatin1Char(' ')
                + m.captured(2).remove(QRegularExpression(QStringLiteral("\\s*\\([A-Z]\\)\\s*$")));
    emit progress(masked);
}

namespace {

// the bank's first error message (9xxx) of the call, or `fallback`; the first names the
// cause, the ones after it the consequences ("Dialog abgebrochen")
QString bankFehler(const QStringList& meldungen, const QString& fallback)
{
    // Expects the form that log stores. mid(5) cuts off the four digits and the space, so "9931
    // text" gives "text". Codes that do not start with 9 are hints or confirmations and are passed
    // over.
    for (const QString& m : meldungen)
        if (m.startsWith(QLatin1Char('9')))
            return m.mid(5).trimmed();
    return fallback;
}

// On a null element this gives a null element again, so lookups can be nested without checks; text
// then returns an empty string.
QDomElement kind(const QDomElement& e, const char* name)
{
    return e.firstChildElement(QString::fromLatin1(name));
}

QString text(const QDomElement& e, const char* name)
{
    return kind(e, name).text();
}

} // namespace

QString AqBankingEngine::execute(const QString& request)
{
    // Messages, secrets and the cancel flag of an earlier request must not affect this one: an old
    // cancel flag would make the next retrieval answer RC_USER_CANCELLED.
    meldungen_.clear();
    secrets_.clear();
    abgebrochen_ = false;
    QDomDocument doc;
    if (!doc.setContent(request) || doc.documentElement().tagName() != QLatin1String("ZR_REQUEST"))
        throw EngineError("Die Anfrage an die Banking-Engine ist kein gültiges Dokument.");
    const QDomElement root = doc.documentElement();
    const QDomElement setup = kind(kind(root, "AdminTransaction"), "AccountSetup");
    const QDomElement bt = kind(root, "BusinessTransaction");

    // Declared before the account list further down, so the list is destroyed first, while the
    // session object still exists.
    Sitzung sitzung(*this);
    sitzung.oeffnen(folder_);
    AB_BANKING* ab = sitzung.ab();

    // Set-up steps are looked for before the business transaction, since they must work while the
    // account is not known yet. A request that holds both is answered for the set-up only.
    if (const QDomElement s1 = kind(setup, "AccountSetup1"); !s1.isNull())
        return einrichtungErfragen(ab, s1);
    if (const QDomElement s2 = kind(setup, "AccountSetup2"); !s2.isNull())
        return kontoEinrichten(ab, s2);
    if (bt.isNull())
        throw EngineError("Die Anfrage enthält keinen Auftrag.");

    const QDomElement aus = kind(bt, "Ausgangskonto");
    // Has to live as long as `konto`, which points into it and is handed to the handlers below.
    KontoListe konten;
    const AB_ACCOUNT_SPEC* konto = findeKonto(konten, ab, text(aus, "BLZ").trimmed(), text(aus, "KontoNummer"));
    if (!konto)
        return fehlerAntwort(RC_ERROR,
            QStringLiteral("Das Konto %1 ist für das Online-Banking nicht eingerichtet.").arg(text(aus, "KontoNummer")),
            true);
    // A transaction without UMSAETZE is treated as a payment order; zahlungenSenden throws if it
    // finds none of its four elements either.
    if (const QDomElement u = kind(bt, "UMSAETZE"); !u.isNull())
        return umsaetzeAbrufen(ab, konto, u);
    return zahlungenSenden(ab, konto, bt);
}

// account set-up, step 1: what the bank needs to know; AqBanking's bank directory proposes
// the bank's PIN/TAN server
QString AqBankingEngine::einrichtungErfragen(AB_BANKING* ab, const QDomElement& s1)
{
    Antwort a;
    a.kopf(RC_OK, {});
    QXmlStreamWriter& w = a.w();
    w.writeStartElement(QStringLiteral("AdminTransaction"));
    w.writeStartElement(QStringLiteral("AccountSetup"));
    w.writeStartElement(QStringLiteral("AccountSetup1"));
    w.writeStartElement(QStringLiteral("ZugangsArten"));
    w.writeStartElement(QString::fromLatin1(kZugangsArtHbciPlus));
    w.writeStartElement(QStringLiteral("Params"));
    // Writes one input field for the user to fill in. The suggested value appears only when there
    // is one, so an unknown bank simply leaves the server field without a default.
    const auto param = [&](const char* name, int maxLength, bool optional, const QString& vorschlag) {
        w.writeStartElement(QStringLiteral("Params"));
        w.writeTextElement(QStringLiteral("ParamName"), QString::fromLatin1(name));
        w.writeTextElement(QStringLiteral("ParamType"), QStringLiteral("an"));
        w.writeTextElement(QStringLiteral("MaxLength"), QString::number(maxLength));
        if (optional)
            w.writeEmptyElement(QStringLiteral("Optional"));
        if (!vorschlag.isEmpty())
            w.writeTextElement(QStringLiteral("DefaultValue"), vorschlag);
        w.writeEndElement();
    };
    // Only the customer id is marked optional. This has to agree with kontoEinrichten, which
    // refuses an empty user id or server address.
    param(kParamBenutzerkennung, 30, false, {});
    param(kParamKundenId, 30, true, {});
    param(kParamServerUrl, 255, false, PinTanServer(ab, text(s1, "BLZ").trimmed()));
    w.writeEndElement(); // Params
    // the statement period, once a user of this bank received its parameters
    if (const int tage = statementTage(folder_, text(s1, "BLZ").trimmed()); tage > 0) {
        // Written next to the parameters inside the access-type element. It is left out when the
        // number of days is unknown, for example before the first user of this bank is set up.
        w.writeStartElement(QStringLiteral("GVs"));
        w.writeTextElement(QStringLiteral("KAZ"), QString::number(tage));
        w.writeEndElement();
    }
    return a.fertig();
}

// account set-up, step 2: the FinTS user, synchronised with the bank, must name the account
QString AqBankingEngine::kontoEinrichten(AB_BANKING* ab, const QDomElement& s2)
{
    const QString blz = text(s2, "BLZ").trimmed();
    const QString konto = text(s2, "KontoNummer").trimmed();
    QString benutzer, kunde, server;
    // The values come as sibling elements with the same tag and are told apart by the Feldname
    // attribute. Unknown names are ignored, and of duplicates the last one wins.
    for (QDomElement p = kind(s2, "Params"); !p.isNull(); p = p.nextSiblingElement(QStringLiteral("Params"))) {
        const QString name = p.attribute(QStringLiteral("Feldname"));
        if (name == QLatin1String(kParamBenutzerkennung))
            benutzer = p.text().trimmed();
        else if (name == QLatin1String(kParamKundenId))
            kunde = p.text().trimmed();
        else if (name == QLatin1String(kParamServerUrl))
            server = p.text().trimmed();
    }
    if (blz.isEmpty() || benutzer.isEmpty() || server.isEmpty())
        return fehlerAntwort(RC_ERRVALIDATIONAS2,
            QStringLiteral("Bankleitzahl, Benutzerkennung und Server-URL müssen angegeben sein."), false);

    // An existing user for this bank code and user id is reused, so running the set-up again
    // creates no second one. The customer id and server from the request are then not used.
    uint32_t id = findeBenutzer(folder_, blz, benutzer);
    if (!id) {
        QStringList args { QStringLiteral("adduser"), QStringLiteral("-N"), text(s2, "KontoName").trimmed(),
            QStringLiteral("-b"), blz, QStringLiteral("-u"), benutzer, QStringLiteral("-s"), server,
            QStringLiteral("-t"), QStringLiteral("pintan"), QStringLiteral("--hbciversion=300") };
        // Index 2 is the value behind "-N". An empty account name is replaced by the user id, so
        // the option is not followed by an empty value.
        if (args[2].isEmpty())
            args[2] = benutzer;
        if (!kunde.isEmpty())
            args << QStringLiteral("-c") << kunde;
        log(QStringLiteral("Bankzugang %1 bei %2 wird angelegt").arg(benutzer, blz));
        // Success needs both a zero return and a user that can be found afterwards, because the
        // command does not hand back the id that the next step needs.
        if (providerControl(ab, args) != 0 || !(id = findeBenutzer(folder_, blz, benutzer)))
            return fehlerAntwort(RC_ERROR, QStringLiteral("Der Bankzugang konnte nicht angelegt werden."), false);
    }
    log(QStringLiteral("Synchronisierung mit der Bank"));
    const int rv = providerControl(ab, { QStringLiteral("getsysid"), QStringLiteral("-u"), QString::number(id) });
    // Checked before the general error, because a cancelled PIN prompt also makes the command fail
    // and would otherwise be reported as a failed synchronisation.
    if (rv != 0 && abgebrochen_)
        return fehlerAntwort(RC_USER_CANCELLED, QStringLiteral("Abbruch durch den Benutzer."), false);
    if (rv != 0)
        return fehlerAntwort(RC_ERROR,
            bankFehler(meldungen_, QStringLiteral("Die Synchronisierung mit der Bank ist fehlgeschlagen.")), false);
    KontoListe konten;
    // Runs after the synchronisation, so accounts that it brings in can be found. When the account
    // is missing, the user created above stays, and a second attempt finds it again.
    if (!findeKonto(konten, ab, blz, konto))
        return fehlerAntwort(RC_ERRVALIDATIONAS2,
            QStringLiteral("Die Bank führt das Konto %1 für diesen Zugang nicht.").arg(konto), false);
    Antwort a;
    a.kopf(RC_OK, QStringLiteral("Das Konto wurde eingerichtet."));
    return a.fertig();
}

// the statement: balance and transactions of the period
QString AqBankingEngine::umsaetzeAbrufen(AB_BANKING* ab, const AB_ACCOUNT_SPEC* konto, const QDomElement& u)
{
    const uint32_t kontoId = AB_AccountSpec_GetUniqueId(konto);
    Auftraege auftraege;
    Kontext ctx;
    // A missing or unreadable start leaves the period open at the beginning; a missing end becomes
    // today.
    const QDate von = XmlToDate(text(u, "Von")).value_or(QDate());
    const QDate bis = XmlToDate(text(u, "Bis")).value_or(QDate::currentDate());
    // Balance and transactions are two commands in one list, so a single send covers both. From
    // the push on, the list owns them.
    AB_TRANSACTION* saldo = AB_Transaction_new();
    AB_Transaction_SetCommand(saldo, AB_Transaction_CommandGetBalance);
    AB_Transaction_SetUniqueAccountId(saldo, kontoId);
    AB_Transaction_List2_PushBack(auftraege.get(), saldo);
    AB_TRANSACTION* umsaetze = AB_Transaction_new();
    AB_Transaction_SetCommand(umsaetze, AB_Transaction_CommandGetTransactions);
    AB_Transaction_SetUniqueAccountId(umsaetze, kontoId);
    GwenDatum erster(von), letzter(bis);
    if (erster.d)
        AB_Transaction_SetFirstDate(umsaetze, erster.d);
    if (letzter.d)
        AB_Transaction_SetLastDate(umsaetze, letzter.d);
    AB_Transaction_List2_PushBack(auftraege.get(), umsaetze);

    log(QStringLiteral("Umsätze werden abgerufen"));
    // Has to be taken before the commands are sent: it marks the state of the logs against which
    // HikazAusLogs later looks for the statement of this call.
    const intern::LogStand logsVorher = intern::LogStandJetzt(folder_);
    const int rv = AB_Banking_SendCommands(ab, auftraege.get(), ctx.get());
    // The cancel is tested before the results are looked at, so that the user sees an abort and
    // not a missing statement.
    if (rv == GWEN_ERROR_USER_ABORTED || abgebrochen_)
        return fehlerAntwort(RC_USER_CANCELLED, QStringLiteral("Abbruch durch den Benutzer."), true);

    AB_IMEXPORTER_ACCOUNTINFO* info = AB_ImExporterContext_GetFirstAccountInfo(ctx.get());
    // The context can hold several accounts. If none has the requested id, the loop ends with a
    // null pointer, which the next check treats as a failed retrieval.
    for (; info; info = AB_ImExporterAccountInfo_List_Next(info))
        if (AB_ImExporterAccountInfo_GetAccountId(info) == kontoId)
            break;
    if (rv < 0 || !info)
        return fehlerAntwort(
            RC_ERROR, bankFehler(meldungen_, QStringLiteral("Die Umsätze konnten nicht abgerufen werden.")), true);

    // the statement as the bank sent it: a malformed one is reported and nothing of it handed
    // on (AqBanking's import drops what it cannot read without a word)
    const QByteArray roh = intern::HikazAusLogs(folder_, logsVorher);
    // Without raw text a default result is used, and its `leer` flag decides whether the
    // comparisons and balances below rely on the statement.
    const intern::Mt940Pruefung auszug = roh.isEmpty() ? intern::Mt940Pruefung {} : intern::Mt940Pruefen(roh);
    if (!auszug.fehler.isEmpty()) {
        log(auszug.fehler);
        return fehlerAntwort(RC_ERROR, auszug.fehler, true);
    }

    // the current balance from the balance job, else the statement's closing balance
    AB_BALANCE_LIST* salden = AB_ImExporterAccountInfo_GetBalanceList(info);
    // A booked balance is preferred, and any other balance serves only when there is none. With no
    // balance list, `end` stays null.
    const AB_BALANCE* end = salden ? AB_Balance_List_FindFirstByType(salden, AB_Balance_TypeBooked) : nullptr;
    if (!end && salden)
        end = AB_Balance_List_First(salden);
    // Holds pointers into the context, in the order AqBanking lists them; the comparison with the
    // statement lines depends on that order.
    std::vector<const AB_TRANSACTION*> zeilen;
    for (const AB_TRANSACTION* t = AB_ImExporterAccountInfo_GetFirstTransaction(info, AB_Transaction_TypeStatement, 0);
         t; t = AB_Transaction_List_FindNextByType(t, AB_Transaction_TypeStatement, 0))
        zeilen.push_back(t);
    // Needed for the opening balance when there is no statement text. With a closing balance of
    // 1000.00 and lines of +200.00 and -50.00 the sum is 150.00 and the opening balance 850.00.
    rtl::Money summe;
    for (const AB_TRANSACTION* t : zeilen)
        if (const AB_VALUE* v = AB_Transaction_GetValue(t))
            summe += rtl::Money::fromCents(inCent(AB_Value_GetValueAsDouble(v)).value_or(0));
    const double endsaldo = end && AB_Balance_GetValue(end) ? AB_Value_GetValueAsDouble(AB_Balance_GetValue(end)) : 0;
    const QString waehrung = end && AB_Balance_GetValue(end) && AB_Value_GetCurrency(AB_Balance_GetValue(end))
        ? fromC(AB_Value_GetCurrency(AB_Balance_GetValue(end)))
        : QString::fromLatin1(kWaehrungEUR);
    // The count in the raw text must equal the number of lines read. With 12 in the text and 11
    // read, the whole retrieval is refused, because passing on an incomplete statement would go
    // unnoticed.
    if (!auszug.leer && auszug.umsaetze != int(zeilen.size())) {
        const QString fehler = QStringLiteral("Der Kontoauszug der Bank enthält %1 Umsätze, gelesen wurden %2. Es "
                                              "wurden keine Umsätze übernommen.")
                                   .arg(auszug.umsaetze)
                                   .arg(zeilen.size());
        log(fehler);
        return fehlerAntwort(RC_ERROR, fehler, true);
    }

    // each line's statement, where the lines read stand in the order of the statement text
    bool mitAuszug = !auszug.leer && auszug.zeilen.size() == zeilen.size();
    for (size_t i = 0; mitAuszug && i < zeilen.size(); ++i) {
        const AB_VALUE* v = AB_Transaction_GetValue(zeilen[i]);
        const std::optional<qint64> cent = v ? inCent(AB_Value_GetValueAsDouble(v)) : std::nullopt;
        mitAuszug = cent && std::llabs(*cent) == std::llabs(auszug.zeilen[i].cent);
    }

    Antwort a;
    a.kopf(RC_OK, {});
    a.startTransaktion(RC_OK, {});
    QXmlStreamWriter& w = a.w();
    w.writeStartElement(QStringLiteral("UMSAETZE"));
    const auto betrag = [&](const QString& name, double wert, const QString& cur) {
        w.writeStartElement(name);
        w.writeAttribute(QStringLiteral("Waehrung"), cur);
        w.writeCharacters(AmountToXml(wert));
        w.writeEndElement();
    };
    if (!auszug.leer) {
        // the balances as the statement gives them: :60F: of its first day, :62F: of its last
        betrag(QStringLiteral("Anfangssaldo"), double(auszug.anfang.cent) / 100, auszug.anfang.waehrung);
        // The dates come from the statement as well, so they can differ from the period that was
        // asked for.
        w.writeTextElement(QStringLiteral("DatumAnfangssaldo"), DateToXml(auszug.anfang.datum));
        betrag(QStringLiteral("Endsaldo"), double(auszug.ende.cent) / 100, auszug.ende.waehrung);
        w.writeTextElement(QStringLiteral("DatumEndsaldo"), DateToXml(auszug.ende.datum));
    } else if (end) {
        // no statement text at hand: the opening balance is the closing one before the lines
        betrag(QStringLiteral("Anfangssaldo"), (rtl::Money::fromCents(inCent(endsaldo).value_or(0)) - summe).toDouble(),
            waehrung);
        // When no start was requested, the end of the period stands in for it. Without statement
        // text and without a balance, none of the four balance elements is written.
        w.writeTextElement(QStringLiteral("DatumAnfangssaldo"), DateToXml(von.isValid() ? von : bis));
        betrag(QStringLiteral("Endsaldo"), endsaldo, waehrung);
        w.writeTextElement(QStringLiteral("DatumEndsaldo"), DateToXml(zuQDate(AB_Balance_GetDate(end))));
    }
    for (size_t i = 0; i < zeilen.size(); ++i) {
        const AB_TRANSACTION* t = zeilen[i];
        w.writeStartElement(QStringLiteral("Umsatz"));
        // A date the bank did not send is left out instead of being written empty.
        if (const QDate d = zuQDate(AB_Transaction_GetValutaDate(t)); d.isValid())
            w.writeTextElement(QStringLiteral("Wertstellungsdatum"), DateToXml(d));
        if (const QDate d = zuQDate(AB_Transaction_GetDate(t)); d.isValid())
            w.writeTextElement(QStringLiteral("Buchungsdatum"), DateToXml(d));
        const AB_VALUE* v = AB_Transaction_GetValue(t);
        // A line without a value is written as 0, and one without a currency as EUR, so the amount
        // element is present in each line.
        betrag(QStringLiteral("Betrag"), v ? AB_Value_GetValueAsDouble(v) : 0,
            v && AB_Value_GetCurrency(v) ? fromC(AB_Value_GetCurrency(v)) : QString::fromLatin1(kWaehrungEUR));
        const int gv = AB_Transaction_GetTransactionCode(t);
        // Padded to three digits, so 5 becomes "005"; a code of 0 or less means the bank sent
        // none.
        if (gv > 0)
            w.writeTextElement(QStringLiteral("GVCode"), QStringLiteral("%1").arg(gv, 3, 10, QLatin1Char('0')));
        // the text key; where the bank sends none, the business-transaction code carries it
        // (the text keys of the German banks are the last two digits of that code)
        const int schluessel = AB_Transaction_GetTextKey(t) > 0 ? AB_Transaction_GetTextKey(t) : gv % 100;
        if (schluessel > 0)
            w.writeTextElement(QStringLiteral("Textschluessel"), QString::number(schluessel));
        w.writeStartElement(QStringLiteral("Auftraggeber-Empfaenger"));
        w.writeTextElement(QStringLiteral("Bankleitzahl"), fromC(AB_Transaction_GetRemoteBankCode(t)));
        w.writeTextElement(QStringLiteral("Kontonummer"), fromC(AB_Transaction_GetRemoteAccountNumber(t)));
        w.writeTextElement(QStringLiteral("Name"), fromC(AB_Transaction_GetRemoteName(t)));
        w.writeEndElement();
        for (const QString& z : zweckZeilen(fromC(AB_Transaction_GetPurpose(t))))
            w.writeTextElement(QStringLiteral("Zeile"), z);
        // `i` indexes both lists, which is valid only because mitAuszug has established that they
        // have the same length.
        if (mitAuszug && !auszug.zeilen[i].auszug.isEmpty()) {
            w.writeStartElement(QStringLiteral("Auszug"));
            w.writeAttribute(QStringLiteral("Nr"), QString::number(auszug.zeilen[i].nummer));
            w.writeCharacters(auszug.zeilen[i].auszug);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    return a.fertig();
}

// payments: transfers or debits, several of them one batch
QString AqBankingEngine::zahlungenSenden(AB_BANKING* ab, const AB_ACCOUNT_SPEC* konto, const QDomElement& bt)
{
    const uint32_t kontoId = AB_AccountSpec_GetUniqueId(konto);
    Auftraege auftraege;
    Kontext ctx;
    QDomElement auftrag;
    // The first of the four elements found is carried out, so a request carries one kind of order.
    // If none is present, `auftrag` is null after the loop.
    for (const char* name : { "UEBERWEISUNG", "LASTSCHRIFT", "SAMMELUEBERWEISUNG", "SAMMELLASTSCHRIFT" })
        if (auftrag = kind(bt, name); !auftrag.isNull())
            break;
    if (auftrag.isNull())
        throw EngineError("Die Anfrage enthält keinen bekannten Auftrag.");
    const QString element = auftrag.tagName();
    // The ending covers the single and the batch debit alike; `einzeln` then names the child
    // elements that a batch is made of.
    const bool lastschrift = element.endsWith(QLatin1String("LASTSCHRIFT"));
    const QString einzeln = lastschrift ? QStringLiteral("LASTSCHRIFT") : QStringLiteral("UEBERWEISUNG");
    QList<QDomElement> zahlungen;
    if (element.startsWith(QLatin1String("SAMMEL"))) {
        for (QDomElement z = auftrag.firstChildElement(einzeln); !z.isNull(); z = z.nextSiblingElement(einzeln))
            zahlungen << z;
    } else {
        zahlungen << auftrag;
    }
    // SEPA debits must name the creditor, so the order is refused before the first payment is
    // built.
    if (lastschrift && glaeubigerId_.isEmpty())
        return fehlerAntwort(RC_ERROR, QStringLiteral("Für Lastschriften fehlt die Gläubiger-ID der Firma."), true);

    GwenDatum heute(QDate::currentDate());
    // debits are collected after the banks' lead time for recurring debits and first ones
    GwenDatum einzug(QDate::currentDate().addDays(kVorlaufLastschrift));
    // Each payment is checked and queued here, and sending starts after the loop. One invalid
    // payment therefore stops the whole batch with nothing sent to the bank.
    for (const QDomElement& z : zahlungen) {
        const QDomElement empf = kind(z, "Empfaenger");
        const QString iban = IbanAusKonto(text(empf, "BLZ"), text(empf, "KontoNummer"));
        if (iban.isEmpty())
            return fehlerAntwort(
                RC_ERROR, QStringLiteral("Die Bankverbindung von %1 ist ungültig.").arg(text(empf, "Name")), true);
        QStringList zweck;
        for (QDomElement l = kind(z, "ZWECK"); !l.isNull(); l = l.nextSiblingElement(QStringLiteral("ZWECK")))
            zweck << l.text();
        const auto betrag = XmlToAmount(text(z, "Betrag"));
        // The sign is tested on the whole cents, so an amount that comes to 0 cents is refused as
        // well. These checks come before the transaction is created, so an early return has
        // nothing to free.
        const std::optional<qint64> cent = betrag ? inCent(*betrag) : std::nullopt;
        if (!cent || *cent <= 0)
            return fehlerAntwort(RC_ERROR, QStringLiteral("Der Betrag einer Zahlung ist ungültig."), true);

        AB_TRANSACTION* t = AB_Transaction_new();
        AB_Transaction_SetType(t, lastschrift ? AB_Transaction_TypeDebitNote : AB_Transaction_TypeTransfer);
        AB_Transaction_SetCommand(
            t, lastschrift ? AB_Transaction_CommandSepaDebitNote : AB_Transaction_CommandSepaTransfer);
        AB_Banking_FillTransactionFromAccountSpec(t, konto);
        AB_Transaction_SetUniqueAccountId(t, kontoId);
        AB_Transaction_SetRemoteName(t, text(empf, "Name").toUtf8().constData());
        AB_Transaction_SetRemoteIban(t, iban.toUtf8().constData());
        // The amount is passed as a fraction of whole cents, which avoids decimal rounding: 12.50
        // becomes "1250/100:EUR".
        const QByteArray wert = QByteArray::number(*cent) + "/100:EUR";
        AB_VALUE* v = AB_Value_fromString(wert.constData());
        AB_Transaction_SetValue(t, v);
        AB_Value_free(v);
        AB_Transaction_SetPurpose(t, zweck.join(QLatin1Char('\n')).toUtf8().constData());
        // The value SEPA prescribes when the sender gives no end-to-end reference.
        AB_Transaction_SetEndToEndReference(t, "NOTPROVIDED");
        if (lastschrift) {
            AB_Transaction_SetCreditorSchemeId(t, glaeubigerId_.toUtf8().constData());
            // the mandate of the payer's account; its reference is the account
            AB_Transaction_SetMandateId(t, iban.toUtf8().constData());
            AB_Transaction_SetMandateDate(t, heute.d);
            // Marks the debit as one of a recurring series. The execution date on the next line is
            // today plus kVorlaufLastschrift days; transfers get no date.
            AB_Transaction_SetSequence(t, AB_Transaction_SequenceFollowing);
            AB_Transaction_SetDate(t, einzug.d);
        }
        // From here on the list owns the transaction and frees it when the method returns.
        AB_Transaction_List2_PushBack(auftraege.get(), t);
    }

    log(QStringLiteral("%1 Zahlung(en) werden gesendet").arg(zahlungen.size()));
    const int rv = AB_Banking_SendCommands(ab, auftraege.get(), ctx.get());
    if (rv == GWEN_ERROR_USER_ABORTED || abgebrochen_)
        return fehlerAntwort(RC_USER_CANCELLED, QStringLiteral("Abbruch durch den Benutzer."), true);
    // every payment must come back accepted or pending at the bank
    int angenommen = 0, abgelehnt = 0;
    // Walks through all account infos and, with type 0, through transactions of any kind, since
    // the results need not stand under the first account.
    for (AB_IMEXPORTER_ACCOUNTINFO* info = AB_ImExporterContext_GetFirstAccountInfo(ctx.get()); info;
         info = AB_ImExporterAccountInfo_List_Next(info))
        for (const AB_TRANSACTION* t = AB_ImExporterAccountInfo_GetFirstTransaction(info, 0, 0); t;
             t = AB_Transaction_List_Next(t)) {
            // A status outside these four is counted on neither side, so such a payment is missing
            // from `angenommen` and keeps the order from counting as successful.
            const auto st = AB_Transaction_GetStatus(t);
            if (st == AB_Transaction_StatusAccepted || st == AB_Transaction_StatusPending)
                ++angenommen;
            else if (st == AB_Transaction_StatusRejected || st == AB_Transaction_StatusError)
                ++abgelehnt;
        }
    // Three conditions must hold together. With three payments, two accepted and one without a
    // clear status, nothing is rejected, but 2 < 3 still makes the order fail.
    const bool ok = rv == 0 && abgelehnt == 0 && angenommen >= zahlungen.size();
    Antwort a;
    const QString meldung = ok ? QStringLiteral("%1 Zahlung(en) von der Bank angenommen.").arg(zahlungen.size())
                               : bankFehler(meldungen_, QStringLiteral("Die Bank hat die Zahlungen nicht angenommen."));
    // As in fehlerAntwort, a failed order gives a warning in the header and the error on the
    // transaction.
    a.kopf(ok ? RC_OK : RC_WARNING, meldung);
    a.startTransaktion(ok ? RC_OK : RC_ERROR, meldung);
    // The response repeats the tag of the request, so the caller can see which kind of order was
    // answered.
    a.w().writeEmptyElement(element);
    return a.fertig();
}

} // namespace banking
