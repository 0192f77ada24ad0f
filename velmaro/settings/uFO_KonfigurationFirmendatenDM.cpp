/*
 * Holds the queries behind the company settings and runs the dialog or the wizard on them. An
 * entry function creates the module, opens the queries in one transaction, shows the window and
 * then saves or discards according to its result; a database error while saving shows the window
 * again. The module works either in a transaction passed by the caller, which it neither commits
 * nor rolls back, or in its own, which it ends itself. Opening can already add missing rows, so
 * discarding matters even if the user changed nothing. Services in a shared record can replace the
 * windows and the letter-paper step.
 */
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenAssistent01.h"

#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/output/uBriefpapier.h"

#include <QDateTime>

TFO_KonfigurationFirmendatenDM* FO_KonfigurationFirmendatenDM = nullptr;

namespace {

// first ids of the groups, by group index
constexpr int kErsteIds[kFeldgruppenAnzahl] = { 1, 41, 6, 21, 26, 31, 36, 46 };
// the order in which the user-field queries open
constexpr int kOeffnungsfolge[kFeldgruppenAnzahl]
    = { fgKunden, fgArtikel, fgLieferanten, fgBriefe, fgAngebote, fgLieferscheine, fgRechnungen, fgBestellungen };

int ortNummer()
{
    return Global && Global->Location ? Global->Location->ID : 0;
}

int benutzer()
{
    return Global && Global->User ? Global->User->ID : 0;
}

bool inBearbeitung(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

// Posts only a record that is being edited or inserted, so a repeated save after a partly failed
// one leaves the already posted queries alone.
void postenWennOffen(fb::Query* q)
{
    if (q && inBearbeitung(*q))
        q->post();
}

void verwerfenWennOffen(fb::Query* q)
{
    if (q && inBearbeitung(*q))
        q->cancel();
}

std::unique_ptr<fb::Query> liste(fb::Connection& c, const QString& sql)
{
    auto q = std::make_unique<fb::Query>(c);
    q->setSql(sql);
    q->setFetchWholeRows(true);
    return q;
}

// the row of option 120 when the table has none: created by the system, "false"
void gemeinsameWerteAnlegen(fb::Query& q)
{
    // The row is added while the query opens and is posted at once, so unlike the company row it
    // does not wait for OK. Rolling back the transaction removes it again.
    if (!q.isEmpty())
        return;
    q.append();
    // Must be the ID in the WHERE clause of this query, otherwise the next opening would not find
    // the row and would try to add another.
    q.fieldByName(QStringLiteral("ID")).setInteger(kOptionGemeinsameWerte);
    q.fieldByName(QStringLiteral("LOCATION")).setInteger(ortNummer());
    q.fieldByName(QStringLiteral("OPTIONNAME"))
        .setString(QStringLiteral("Individuelle Felder Gemeinsam (AGB, AFT, LS, RE)"));
    q.fieldByName(QStringLiteral("OPTIONVALUE")).setString(QStringLiteral("false"));
    q.fieldByName(QStringLiteral("GROUPID")).setInteger(100);
    q.fieldByName(QStringLiteral("GROUPNAME")).setString(QStringLiteral("Systemeinstellungen"));
    q.fieldByName(QStringLiteral("DATATYPE")).setInteger(1);
    q.fieldByName(QStringLiteral("EDITUSER")).setInteger(kSystemBenutzer);
    q.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    q.post();
}

} // namespace

int ErsteFeldId(int feldgruppe)
{
    return feldgruppe >= 0 && feldgruppe < kFeldgruppenAnzahl ? kErsteIds[feldgruppe] : -1;
}

const std::vector<std::pair<QString, QString>>& Bundeslaender()
{
    // Each pair is key and caption. A joint entry has one key, for example 3 for Brandenburg,
    // Sachsen and Sachsen-Anhalt. The order follows the captions, not the keys.
    static const std::vector<std::pair<QString, QString>> laender = {
        { QString(), QStringLiteral("(Alle)") },
        { QStringLiteral("28"), QStringLiteral("Baden-Württemberg") },
        { QStringLiteral("9"), QStringLiteral("Bayern") },
        { QStringLiteral("11"), QStringLiteral("Berlin") },
        { QStringLiteral("3"), QStringLiteral("Brandenburg/ Sachsen/ Sachsen-Anhalt") },
        { QStringLiteral("24"), QStringLiteral("Bremen") },
        { QStringLiteral("22"), QStringLiteral("Hamburg") },
        { QStringLiteral("26"), QStringLiteral("Hessen") },
        { QStringLiteral("4"), QStringLiteral("Mecklenburg-Vorpommern/ Thüringen") },
        { QStringLiteral("23"), QStringLiteral("Niedersachsen") },
        { QStringLiteral("5"), QStringLiteral("Nordrhein-Westfalen") },
        { QStringLiteral("27"), QStringLiteral("Rheinland-Pfalz") },
        { QStringLiteral("10"), QStringLiteral("Saarland") },
        { QStringLiteral("21"), QStringLiteral("Schleswig-Holstein") },
    };
    return laender;
}

TKonfigurationFirmendatenDienste& KonfigurationFirmendatenDienste()
{
    static TKonfigurationFirmendatenDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(KonfigurationFirmendatenDienste,
    { QStringLiteral("DialogZeigen"), QStringLiteral("empty: the dialog of the unit") },
    { QStringLiteral("AssistentZeigen"), QStringLiteral("empty: the wizard of the unit") },
    { QStringLiteral("LayoutFelderVorbelegen"), QStringLiteral("empty: the letter-paper defaults of the output") },
    { QStringLiteral("OrtPLZSuche"), QStringLiteral("empty: the postcode search of the partners") },
    { QStringLiteral("OptionSchreiben"), QStringLiteral("empty: the main data module writes it") })

TFO_KonfigurationFirmendatenDM::TFO_KonfigurationFirmendatenDM(fb::Transaction* transaktion)
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // The own transaction is created even when the caller passes one; the queries then run in the
    // caller's and the own one stays unused.
    IB_TransactionKonfigurationFirmendaten = std::make_unique<fb::Transaction>(c);
    // Snapshot isolation: the queries see the database as it was when the transaction started.
    // With auto-commit off, posts stay pending until Speichern commits or Verwerfen rolls back.
    IB_TransactionKonfigurationFirmendaten->setIsolation(fb::Isolation::Concurrency);
    IB_TransactionKonfigurationFirmendaten->setAutoCommit(false);
    Transaktion = transaktion ? transaktion : IB_TransactionKonfigurationFirmendaten.get();

    IBOQueryBAS_COMPANY = liste(c, QStringLiteral("SELECT * FROM BAS_COMPANY WHERE ID=1"));
    IBOQueryBAS_COMPANY->setRequestLive(true);
    IBOQueryBAS_COMPANY->afterOpen = [this](fb::Query& q) { firmaNachOeffnen(q); };
    IBOQueryBAS_COMPANY->beforePost = [this](fb::Query& q) { firmaVorSpeichern(q); };

    IBOQueryGemeinsameWerte = liste(c, QStringLiteral("select * from SYS_OPTIONS where (ID=120)"));
    IBOQueryGemeinsameWerte->setRequestLive(true);
    IBOQueryGemeinsameWerte->afterOpen = [](fb::Query& q) { gemeinsameWerteAnlegen(q); };

    IBOQuerySUP_COUNTRIES = liste(c, QStringLiteral("SELECT ID, CODE, COUNTRY FROM SUP_COUNTRIES"));
    IBOQuerySUP_PAYCONDITIONS = liste(c, QStringLiteral("SELECT ID, LABEL FROM SUP_PAYCONDITIONS ORDER BY LABEL"));
    IBOQuerySUP_ARTICLES_UNITS = liste(c, QStringLiteral("SELECT ID, LABEL FROM SUP_ARTICLES_UNITS ORDER BY LABEL"));
    IBOQuerySUP_DELCONDITIONS = liste(c, QStringLiteral("SELECT ID, LABEL FROM SUP_DELCONDITIONS ORDER BY LABEL"));
    IBOQueryBANKACCOUNTS = liste(c, QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE KIND=2"));
    IBOQueryBANKACCOUNTS->setRequestLive(true);
    // Each group covers five consecutive ids from its first one: index 1 starts at 41 and selects
    // 41 to 45, index 2 starts at 6 and selects 6 to 10.
    for (int g = 0; g < kFeldgruppenAnzahl; ++g) {
        IBOQueryINDIVIDUALFIELDS[size_t(g)] = liste(c,
            QStringLiteral("select * from SYS_INDIVIDUAL_FIELDS where (ID>=%1) and (ID<=%2) order by ID")
                .arg(kErsteIds[g])
                .arg(kErsteIds[g] + 4));
        IBOQueryINDIVIDUALFIELDS[size_t(g)]->setRequestLive(true);
    }
    IB_CursorTEMP01 = std::make_unique<fb::Cursor>(c);
    Finanzaemter = &FinanzamtSuche();
}

TFO_KonfigurationFirmendatenDM::~TFO_KonfigurationFirmendatenDM()
{
    // The queries are closed before the transaction they run in ends. The rollback covers a run
    // left by an exception, and its own errors are swallowed because none may leave a destructor.
    Schliessen();
    if (EigeneTransaktion() && IB_TransactionKonfigurationFirmendaten->started()) {
        try {
            IB_TransactionKonfigurationFirmendaten->rollback();
        } catch (...) {
            // nothing of an unfinished run may stay: the server drops the transaction with the attachment
        }
    }
}

void TFO_KonfigurationFirmendatenDM::Oeffnen(bool mitFeldern)
{
    // The transaction has to be assigned before open, since open already reads in it. The
    // user-field queries get it only when they are to be opened.
    fb::Query* gebunden[] = { IBOQueryBAS_COMPANY.get(), IBOQuerySUP_COUNTRIES.get(), IBOQuerySUP_PAYCONDITIONS.get(),
        IBOQuerySUP_ARTICLES_UNITS.get(), IBOQuerySUP_DELCONDITIONS.get(), IBOQueryBANKACCOUNTS.get(),
        IBOQueryGemeinsameWerte.get() };
    for (fb::Query* q : gebunden)
        q->setTransaction(Transaktion);
    IB_CursorTEMP01->setTransaction(Transaktion);
    if (mitFeldern)
        for (auto& q : IBOQueryINDIVIDUALFIELDS)
            q->setTransaction(Transaktion);

    IBOQuerySUP_COUNTRIES->open();
    IBOQueryBAS_COMPANY->open();
    IBOQuerySUP_PAYCONDITIONS->open();
    IBOQuerySUP_ARTICLES_UNITS->open();
    IBOQuerySUP_DELCONDITIONS->open();
    IBOQueryBANKACCOUNTS->open();
    if (mitFeldern)
        for (int g : kOeffnungsfolge)
            IBOQueryINDIVIDUALFIELDS[size_t(g)]->open();
    IBOQueryGemeinsameWerte->open();
}

void TFO_KonfigurationFirmendatenDM::Speichern(bool mitFeldern)
{
    // The posts come first and the commit last, so a refused post leaves the whole save
    // uncommitted. In a caller's transaction the posts stay pending until the caller ends it.
    postenWennOffen(IBOQueryBAS_COMPANY.get());
    if (mitFeldern)
        for (auto& q : IBOQueryINDIVIDUALFIELDS)
            postenWennOffen(q.get());
    postenWennOffen(IBOQueryGemeinsameWerte.get());
    // Runs after the company row is posted and before the commit, so what it writes in this
    // transaction is saved together with that row.
    if (auto& fuellen = KonfigurationFirmendatenDienste().LayoutFelderVorbelegen)
        fuellen(*IBOQueryBAS_COMPANY);
    else
        output::LayoutFelderVorbelegen(*IBOQueryBAS_COMPANY);
    if (EigeneTransaktion())
        IB_TransactionKonfigurationFirmendaten->commit();
}

void TFO_KonfigurationFirmendatenDM::Verwerfen(bool mitFeldern)
{
    // Open edits are cancelled before the rollback. A caller's transaction is not rolled back
    // here, so rows already posted, such as the option row added on opening, stay in it until the
    // caller decides.
    verwerfenWennOffen(IBOQueryBAS_COMPANY.get());
    if (mitFeldern)
        for (auto& q : IBOQueryINDIVIDUALFIELDS)
            verwerfenWennOffen(q.get());
    verwerfenWennOffen(IBOQueryGemeinsameWerte.get());
    if (EigeneTransaktion() && IB_TransactionKonfigurationFirmendaten->started())
        IB_TransactionKonfigurationFirmendaten->rollback();
}

void TFO_KonfigurationFirmendatenDM::Schliessen()
{
    fb::Query* alle[] = { IBOQueryBAS_COMPANY.get(), IBOQuerySUP_COUNTRIES.get(), IBOQuerySUP_PAYCONDITIONS.get(),
        IBOQuerySUP_ARTICLES_UNITS.get(), IBOQuerySUP_DELCONDITIONS.get(), IBOQueryBANKACCOUNTS.get(),
        IBOQueryGemeinsameWerte.get() };
    for (fb::Query* q : alle)
        if (q)
            q->close();
    for (auto& q : IBOQueryINDIVIDUALFIELDS)
        if (q)
            q->close();
    if (IB_CursorTEMP01)
        IB_CursorTEMP01->close();
}

QString TFO_KonfigurationFirmendatenDM::SucheFinanzamtNummerNachPLZ(const QString& plz) const
{
    return Finanzaemter ? Finanzaemter->SucheNachPLZ(plz) : QString();
}

void TFO_KonfigurationFirmendatenDM::firmaNachOeffnen(fb::Query& q)
{
    if (!q.isEmpty())
        return;
    // a new client database: the row starts with the defaults and is posted with the dialog's OK
    const QDateTime jetzt = QDateTime::currentDateTime();
    q.append();
    // The query selects ID=1, so only with this ID does the row appear at the next opening.
    q.fieldByName(QStringLiteral("ID")).setInteger(1);
    q.fieldByName(QStringLiteral("LOCATION")).setInteger(ortNummer());
    q.fieldByName(QStringLiteral("INSERTUSER")).setInteger(benutzer());
    q.fieldByName(QStringLiteral("INSERTDATE")).setDateTime(jetzt);
    q.fieldByName(QStringLiteral("EDITUSER")).setInteger(benutzer());
    q.fieldByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
    q.fieldByName(QStringLiteral("COUNTRY")).setString(Global && Global->Kunde ? Global->Kunde->Country : QString());
    q.fieldByName(QStringLiteral("LAYOUT_KIND")).setInteger(1);
    q.fieldByName(QStringLiteral("LAYOUT_EDITED")).setInteger(0);
    q.fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONT")).setString(QStringLiteral("Arial"));
    q.fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONTSIZE")).setInteger(12);
    q.fieldByName(QStringLiteral("LAYOUT_USE_ADDRESSROW")).setInteger(1);
    q.fieldByName(QStringLiteral("LAYOUT_USE_FOOTER")).setInteger(1);
    q.fieldByName(QStringLiteral("LAYOUT_USE_FOLDINGMARK")).setInteger(1);
}

void TFO_KonfigurationFirmendatenDM::firmaVorSpeichern(fb::Query& q)
{
    for (const char* feld : { "NAME1", "STREET", "COMPANYKIND", "ZIPCODE", "CITY" }) {
        fb::Field f = q.fieldByName(QString::fromLatin1(feld));
        // Null stays null instead of becoming an empty string. Other values lose their outer
        // blanks, so " Berlin " is stored as "Berlin". This works here because the record is not
        // posted yet.
        if (!f.isNull())
            f.setString(f.asString().trimmed());
    }
}

namespace {

// creates the module, runs the dialog and ends the transaction as its result says
bool ausfuehren(fb::Transaction* transaktion, int seite, signed char feldgruppe, bool assistent)
{
    auto sanduhr = std::make_unique<ui::WaitCursor>();
    auto dm = std::make_unique<TFO_KonfigurationFirmendatenDM>(transaktion);
    FO_KonfigurationFirmendatenDM = dm.get();
    struct Abmelden
    {
        // Declared after dm and so destroyed first: the global pointer is cleared before the
        // module it points to goes away, also when an exception leaves the function.
        ~Abmelden() { FO_KonfigurationFirmendatenDM = nullptr; }
    } abmelden;
    dm->Seite = seite;
    // The field group counts only for page 1; otherwise the module keeps its preset, so the
    // wizard's -1 is not taken over.
    if (seite == 1)
        dm->Feldgruppe = feldgruppe;
    dm->Oeffnen(!assistent);
    auto& dienste = KonfigurationFirmendatenDienste();
    auto& zeigen = assistent ? dienste.AssistentZeigen : dienste.DialogZeigen;
    sanduhr.reset();
    // The same module serves each round, so entries survive a refused save. The loop ends with a
    // successful save or with a result other than 1, the accepted value of a Qt dialog.
    for (;;) {
        const int ergebnis = zeigen ? zeigen(*dm)
            : assistent             ? AssistentDialogZeigen(*dm)
                                    : KonfigurationDialogZeigen(*dm);
        if (ergebnis != 1) {
            dm->Verwerfen(!assistent);
            return false;
        }
        // Only database errors lead to another round; a different exception leaves the function,
        // and the module's destructor rolls back its own transaction. The next attempt posts only
        // the queries still being edited or inserted.
        try {
            dm->Speichern(!assistent);
            return true;
        } catch (const fb::Error& e) {
            // a refused post or commit: the database's text, and the dialog again with what was entered
            MeldungAnzeigen(QString::fromUtf8(e.what()));
        }
    }
}

} // namespace

bool Anzeigen(fb::Transaction* transaktion, int seite, signed char feldgruppe)
{
    // True means the save went through, false that the dialog was left without accepting. With a
    // caller's transaction, true does not yet mean committed.
    return ausfuehren(transaktion, seite, feldgruppe, false);
}

bool AssistentAnzeigen(fb::Transaction* transaktion)
{
    return ausfuehren(transaktion, 0, -1, true);
}
