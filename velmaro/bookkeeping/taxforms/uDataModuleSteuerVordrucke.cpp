/*
 * Fills, totals and shows three tax forms, each kept as one row of its own table and reached
 * through one data module with a shared transaction. A call to show a form reads the company data,
 * opens the row by ID, may fill its boxes from the bookings, runs the viewer, and then commits or
 * rolls back. The before-post handlers compute the totals, so a total is current only after a
 * post. Amounts are added as whole cents and turned into doubles only when a field is written. The
 * form-year table decides which years can be filled and at which tax rates.
 */
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/bookkeeping/taxforms/uFormSteuerVordruckAnzeigen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

#include <stdexcept>

// Points to the live data module without owning it. The constructor sets it and the destructor
// clears it, and the form calls below look here before they create a module of their own.
TDataModuleSteuerVordrucke* DataModuleSteuerVordrucke = nullptr;

namespace {

// only the forms of 2006 are drawn; a year is added here together with its templates
constexpr TFormularJahr kFormularJahre[] = {
    { 2006, 16, 7, "USTVA06.rtm", "EUER.rtm", "USTEKL05.rtm" },
};

// the input-tax boxes of the pre-return: their sums change the sign
constexpr int kVorsteuerKennzahlen[] = { 59, 61, 62, 63, 64, 66, 67 };

// Bookkeeping columns left out of the form data for each of the three tables. Names must be upper
// case, because IstDatenFeld converts the asked name to upper case before the lookup.
const QSet<QString>& gemeinsameSpalten()
{
    static const QSet<QString> s { QStringLiteral("ID"), QStringLiteral("LOCATION"), QStringLiteral("INSERTUSER"),
        QStringLiteral("INSERTDATE"), QStringLiteral("EDITUSER"), QStringLiteral("EDITDATE") };
    return s;
}

// Columns that are computed at post or copied from master data, per table. IstDatenFeld answers
// false for them, so nullWerteLeeren leaves their zeros alone. A new total or copied column
// belongs in its table's list, in upper case.
const QSet<QString>& abgeleiteteSpalten(TSteuerTabelle t)
{
    static const QSet<QString> ustva { QStringLiteral("DATE_FROM"), QStringLiteral("DATE_TO"),
        QStringLiteral("TIMESLICE"), QStringLiteral("TIMESLICE_MONTH"), QStringLiteral("TIMESLICE_QUARTER"),
        QStringLiteral("TIMESLICE_YEAR"), QStringLiteral("TAXNO"), QStringLiteral("TO_NAME"),
        QStringLiteral("TO_STREET"), QStringLiteral("TO_CITY"), QStringLiteral("TO_ZIPCODE"),
        QStringLiteral("CO_NAME1"), QStringLiteral("CO_NAME2"), QStringLiteral("CO_STREET"), QStringLiteral("CO_CITY"),
        QStringLiteral("CO_PHONE"), QStringLiteral("CO_EMAIL"), QStringLiteral("CO_ZIPCODE"), QStringLiteral("Z_27"),
        QStringLiteral("Z_28"), QStringLiteral("Z_35"), QStringLiteral("Z_36"), QStringLiteral("Z_43"),
        QStringLiteral("Z_53"), QStringLiteral("Z_62"), QStringLiteral("Z_65"), QStringLiteral("V_83") };
    static const QSet<QString> euer { QStringLiteral("DATE_FROM"), QStringLiteral("DATE_TO"), QStringLiteral("V_2_159"),
        QStringLiteral("V_3_119"), QStringLiteral("V_3_143"), QStringLiteral("V_3_199"),
        QStringLiteral("V_3_SUMME_14_33"), QStringLiteral("V_3_SUMME_37_43"), QStringLiteral("V_4_124"),
        QStringLiteral("V_4_190") };
    static const QSet<QString> ustekl { QStringLiteral("TO_NAME"), QStringLiteral("TAXNO"),
        QStringLiteral("A_CO_NAME1"), QStringLiteral("A_CO_NAME2"), QStringLiteral("A_CO_KIND"),
        QStringLiteral("A_CO_STREET"), QStringLiteral("A_CO_CITY"), QStringLiteral("A_CO_EMAIL"),
        QStringLiteral("A_CO_PHONE"), QStringLiteral("A_CO_ZIPCODE"), QStringLiteral("C_SUMME"),
        QStringLiteral("D_SUMME"), QStringLiteral("E_SUM_357"), QStringLiteral("E_SUM_359"),
        QStringLiteral("F_ROW98_SUM"), QStringLiteral("F_ROW101_REST"), QStringLiteral("F_ROW105"),
        QStringLiteral("F_816"), QStringLiteral("F_820") };
    // USTEKL leaves the switch and gets the final return, so a later enumerator without its own
    // case would be treated as USTEKL too.
    switch (t) {
    case TSteuerTabelle::USTVA:
        return ustva;
    case TSteuerTabelle::EUER:
        return euer;
    case TSteuerTabelle::USTEKL:
        break;
    }
    return ustekl;
}

// --- amounts in cents and whole euros

// a stored amount in cents, through the money type
qint64 cent(const fb::Field& f)
{
    // Null counts as 0, so sums need no null checks. Working in whole cents keeps long additions
    // free of binary rounding errors, as in 0.1 + 0.2.
    return f.isNull() ? 0 : rtl::Money::fromAmount(f.asDouble()).toCents();
}

qint64 cent(fb::Query& q, const char* feld)
{
    return cent(q.fieldByName(QLatin1String(feld)));
}

// the whole euros of an amount: the forms cut the cents off (towards zero)
qint64 euro(const fb::Field& f)
{
    // Integer division cuts towards zero on both sides: 199.99 is 19999 cents and gives 199, while
    // -5.50 gives -5 and not -6.
    return cent(f) / 100;
}

qint64 euro(fb::Query& q, const char* feld)
{
    return euro(q.fieldByName(QLatin1String(feld)));
}

double betrag(qint64 cent)
{
    return rtl::Money::fromCents(cent).toDouble();
}

void setzeCent(fb::Query& q, const char* feld, qint64 cent)
{
    q.fieldByName(QLatin1String(feld)).setDouble(betrag(cent));
}

// Adds the cents of the named columns, with null as 0. The names are plain strings looked up at
// run time, so a renamed column is not noticed when compiling.
qint64 summe(fb::Query& q, std::initializer_list<const char*> felder)
{
    qint64 s = 0;
    for (const char* f : felder)
        s += cent(q, f);
    return s;
}

// money (scale 2) and euro (scale 0) columns; flags and small integers are not amounts
bool istBetrag(const fb::Column& c)
{
    return c.type == fb::FieldType::Numeric || c.type == fb::FieldType::BigInt;
}

bool istGeld(const fb::Column& c)
{
    // The scale is stored as a negative exponent, so an amount with cents has a scale below 0.
    // Amount columns that fail this test receive whole euros.
    return c.type == fb::FieldType::Numeric && c.scale < 0;
}

// every form value of an amount that holds 0 becomes null
void nullWerteLeeren(fb::Query& q, TSteuerTabelle t)
{
    for (int i = 0; i < q.fieldCount(); ++i) {
        const fb::Column& c = q.column(i);
        // Derived columns are skipped here, so a total of 0 stays 0.00 unless its before-post
        // handler clears it separately.
        if (!istBetrag(c) || !IstDatenFeld(t, c.name))
            continue;
        fb::Field f = q.fields(i);
        if (!f.isNull() && cent(f) == 0)
            f.clear();
    }
}

void bearbeiterSetzen(fb::Query& q)
{
    q.fieldByName(QStringLiteral("EDITUSER")).setInteger(FibuBenutzer());
    q.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
}

void anlegerSetzen(fb::Query& q)
{
    q.fieldByName(QStringLiteral("LOCATION")).setInteger(FibuStandort());
    q.fieldByName(QStringLiteral("INSERTUSER")).setInteger(FibuBenutzer());
    q.fieldByName(QStringLiteral("INSERTDATE")).setDateTime(QDateTime::currentDateTime());
}

// Only a row in Browse is switched to Edit. A row already in Insert or Edit stays as it is, so the
// fillings can call this again for each column they write.
void inBearbeitung(fb::Query& q)
{
    if (q.state() == fb::DataSetState::Browse)
        q.edit();
}

bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

// the rates of the annual return: those of the year of its first period, else the newest forms
const TFormularJahr& formularJahrUSTEKL(fb::Query& q)
{
    // A missing start date or a year without forms falls back to the last table entry instead of
    // failing, unlike the pre-return, which refuses to post for such a year.
    const fb::Field von = q.fieldByName(QStringLiteral("A_DATE_FROM1"));
    const TFormularJahr* j = von.isNull() ? nullptr : FormularJahr(von.asDate().year());
    return j ? *j : NeuestesFormularJahr();
}

// the progress window of a filling, closed also after an error
struct Fortschritt
{
    // Tied to scope, so the window also closes when a filling throws. Copying is deleted because
    // the destructor of a copy would close the window while the filling is still running.
    explicit Fortschritt(int anzahl)
    {
        uFO_Statusanzeige01::Anzeigen(anzahl, QStringLiteral("Daten werden zugeordnet..."), true);
    }
    ~Fortschritt() { uFO_Statusanzeige01::Schliessen(); }
    Fortschritt(const Fortschritt&) = delete;
    Fortschritt& operator=(const Fortschritt&) = delete;
    void schritt()
    {
        uFO_Statusanzeige01::Aktualisieren();
        // Runs the pending events so that the window can repaint during a long filling. Other
        // event handlers can run here too, in the middle of the filling.
        QCoreApplication::processEvents();
    }
};

// a whole number > 0, else 0
int kennzahl(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace

// --- form years ----------------------------------------------------------------------------------

const TFormularJahr* FormularJahr(int jahr)
{
    // Exact match only: a year without an entry gives nullptr, which callers must test before they
    // use the rates.
    for (const TFormularJahr& j : kFormularJahre)
        if (j.Jahr == jahr)
            return &j;
    return nullptr;
}

const TFormularJahr& NeuestesFormularJahr()
{
    // Takes the last entry and compares no years, so the table has to stay in ascending order of
    // year.
    return kFormularJahre[std::size(kFormularJahre) - 1];
}

QString KeinFormularMeldung(int jahr)
{
    return QStringLiteral("Für das Jahr %1 steht kein Formular zur Verfügung.").arg(jahr);
}

// The object is built on the first call, so it can be used even while other static objects are
// still being initialised. Its functions may be unset, which is why the callers here test them
// before use.
TSteuerVordruckeDienste& SteuerVordruckeDienste()
{
    static TSteuerVordruckeDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(SteuerVordruckeDienste)

QString TabellenName(TSteuerTabelle t)
{
    switch (t) {
    case TSteuerTabelle::USTVA:
        return QStringLiteral("MOV_TAX_USTVA");
    case TSteuerTabelle::EUER:
        return QStringLiteral("MOV_TAX_EUER");
    case TSteuerTabelle::USTEKL:
        break;
    }
    return QStringLiteral("MOV_TAX_USTEKL");
}

// Tells whether a name stands for form data and not for a bookkeeping or derived column. The check
// works by exclusion: for USTVA "z_43" becomes "Z_43" and gives false, "V_51" gives true, and a
// name that exists in no table also gives true.
bool IstDatenFeld(TSteuerTabelle t, const QString& feld)
{
    if (feld.isEmpty())
        return false;
    // The combined adviser text is a name of its own, handled before the column lists. It counts
    // as data for the two forms other than EUER.
    if (feld.compare(kAdvisorKomplett, Qt::CaseInsensitive) == 0)
        return t != TSteuerTabelle::EUER;
    const QString name = feld.toUpper();
    return !gemeinsameSpalten().contains(name) && !abgeleiteteSpalten(t).contains(name);
}

QString AdvisorKomplett(fb::Query& q)
{
    // Empty adviser fields still add their line, so the text has seven lines in fixed positions.
    // The numbers 6 and 8 are not part of it.
    QStringList zeilen;
    for (const char* f : { "ADVISOR1", "ADVISOR2", "ADVISOR3", "ADVISOR4", "ADVISOR5", "ADVISOR7", "ADVISOR9" })
        zeilen << q.fieldByName(QLatin1String(f)).asString();
    return zeilen.join(QStringLiteral("\r\n"));
}

// Gives a new pre-return its creator, zeroed flags, company data and tax office. The period is not
// set here: the caller has to enter it before posting, since USTVABeforePost takes the form year
// from it.
void USTVAStandardwerte(fb::Query& q, const TSteuerFirmenDaten& firma)
{
    anlegerSetzen(q);
    for (const char* f : { "V_10", "V_22", "V_29", "V_26" })
        q.fieldByName(QLatin1String(f)).setInteger(0);
    const std::pair<const char*, const char*> kopie[]
        = { { "TAXNO", "TAXNUMBER" }, { "CO_NAME1", "NAME1" }, { "CO_NAME2", "NAME2" }, { "CO_STREET", "STREET" },
              { "CO_ZIPCODE", "ZIPCODE" }, { "CO_CITY", "CITY" }, { "CO_PHONE", "PHONE1" }, { "CO_EMAIL", "EMAIL" } };
    for (const auto& [spalte, quelle] : kopie)
        q.fieldByName(QLatin1String(spalte)).setString(firma.Wert(quelle));
    const TFinanzamtDaten& amt = firma.Finanzamt;
    q.fieldByName(QStringLiteral("TO_NAME")).setString(amt.Name);
    q.fieldByName(QStringLiteral("TO_STREET")).setString(amt.Strasse);
    q.fieldByName(QStringLiteral("TO_ZIPCODE")).setString(amt.PLZ);
    q.fieldByName(QStringLiteral("TO_CITY")).setString(amt.Ort);
}

// --- the data module -----------------------------------------------------------------------------

TDataModuleSteuerVordrucke::TDataModuleSteuerVordrucke()
    : transaktion_(std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain))
{
    // Concurrency isolation gives the transaction one fixed snapshot, so all sums of a filling
    // come from the same state of the bookings, even if others post meanwhile.
    transaktion_->setIsolation(fb::Isolation::Concurrency);
    // The three queries differ only in table and generator and share one transaction, so a commit
    // or rollback covers the changes of all of them. Each selects by ID and therefore holds one
    // row or none.
    auto abfrage = [this](TSteuerTabelle t, const char* generator) {
        auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, transaktion_.get());
        q->setSql(QStringLiteral("SELECT * FROM %1 WHERE ID=:ID").arg(TabellenName(t)));
        q->setRequestLive(true);
        q->setGeneratorLinks({ QStringLiteral("ID=") + QLatin1String(generator) });
        return q;
    };
    ustva_ = abfrage(TSteuerTabelle::USTVA, "MOV_TAX_USTVA_PRIMARYKEY");
    euer_ = abfrage(TSteuerTabelle::EUER, "MOV_TAX_EUER_PRIMARYKEY");
    ustekl_ = abfrage(TSteuerTabelle::USTEKL, "MOV_TAX_USTEKL_PRIMARYKEY");
    ustva_->beforePost = [this](fb::Query& q) { USTVABeforePost(q); };
    euer_->beforePost = [this](fb::Query& q) { EUERBeforePost(q); };
    ustekl_->beforePost = [this](fb::Query& q) { USTEKLBeforePost(q); };
    ustva_->onNewRecord = [this](fb::Query& q) { USTVANewRecord(q); };
    euer_->onNewRecord = [this](fb::Query& q) { EUERNewRecord(q); };
    ustekl_->onNewRecord = [this](fb::Query& q) { USTEKLNewRecord(q); };
    // section C of the annual return: the tax follows its base
    const std::pair<const char*, bool> paare[] = { { "C_290", true }, { "C_175", true }, { "C_176", true },
        { "C_275", false }, { "C_195", false }, { "C_196", false } };
    for (const auto& [paar, voll] : paare) {
        const QString partner = QLatin1String(paar) + QStringLiteral("_2");
        // Writing a base column "_1" sets its tax column "_2" from whole euros times percent,
        // which is already the amount in cents: 250.80 at 16 gives 250 * 16 = 4000 cents, or
        // 40.00. The handler outlives this loop, so it keeps its own copies of the partner name
        // and the flag.
        ustekl_->setFieldChange(
            QLatin1String(paar) + QStringLiteral("_1"), [partner, voll = voll](fb::Query& q, fb::Field basis) {
                const TFormularJahr& j = formularJahrUSTEKL(q);
                q.fieldByName(partner).setDouble(betrag(euro(basis) * (voll ? j.SatzVoll : j.SatzErmaessigt)));
            });
    }
    // Set last, so a constructor that throws leaves no pointer to a half-built module behind.
    DataModuleSteuerVordrucke = this;
}

TDataModuleSteuerVordrucke::~TDataModuleSteuerVordrucke()
{
    // Clears the global pointer only if it still refers to this object, so a module registered
    // later stays reachable.
    if (DataModuleSteuerVordrucke == this)
        DataModuleSteuerVordrucke = nullptr;
    Schliessen();
    // Whatever was not committed by now is discarded: destroying the module never saves.
    if (transaktion_->started())
        transaktion_->rollback();
}

fb::Query& TDataModuleSteuerVordrucke::Abfrage(TSteuerTabelle t) const
{
    switch (t) {
    case TSteuerTabelle::USTVA:
        return *ustva_;
    case TSteuerTabelle::EUER:
        return *euer_;
    case TSteuerTabelle::USTEKL:
        break;
    }
    return *ustekl_;
}

// Reads company row 1 and, through its tax office number, the office's address. Without the row no
// values are inserted. With a blank number or no registered lookup, the office data keeps its
// initial state.
TSteuerFirmenDaten FirmenDatenLesen(fb::Transaction& transaktion)
{
    TSteuerFirmenDaten d;
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, &transaktion);
    c.setSql(QStringLiteral("SELECT * FROM BAS_COMPANY WHERE ID=1"));
    c.open();
    if (!c.eof()) {
        for (const char* f : { "NAME1", "NAME2", "COMPANYKIND", "STREET", "ZIPCODE", "CITY", "PHONE1", "EMAIL",
                 "TAXNUMBER", "TAXOFFICE" })
            d.Werte.insert(QLatin1String(f), c.fieldByName(QLatin1String(f)).asString());
    }
    c.close();
    const QString bufa = d.Wert("TAXOFFICE").trimmed();
    if (!bufa.isEmpty() && SteuerVordruckeDienste().FinanzamtLesen)
        SteuerVordruckeDienste().FinanzamtLesen(bufa, d.Finanzamt);
    return d;
}

// Has to run before a row is appended, because USTVANewRecord copies its defaults from firma_.
// formularZeigen therefore calls it ahead of Oeffnen.
void TDataModuleSteuerVordrucke::FirmaUndFinanzamtLesen()
{
    firma_ = FirmenDatenLesen(*transaktion_);
}

// Loads the row with this ID, or none if it does not exist; callers test isEmpty. Closing first
// lets the new ID take effect, and a transaction that is already running is kept.
void TDataModuleSteuerVordrucke::Oeffnen(TSteuerTabelle t, int id)
{
    fb::Query& q = Abfrage(t);
    q.close();
    if (!transaktion_->started())
        transaktion_->start();
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.open();
}

void TDataModuleSteuerVordrucke::Schliessen()
{
    for (fb::Query* q : { ustva_.get(), euer_.get(), ustekl_.get() })
        if (q)
            q->close();
}

int TDataModuleSteuerVordrucke::JahrUSTVA() const
{
    // The stored year wins if it is above 0, otherwise the start date decides. With neither the
    // result is 0, a year without forms, so callers end in their "no form" message.
    const fb::Field jahr = ustva_->fieldByName(QStringLiteral("TIMESLICE_YEAR"));
    if (!jahr.isNull() && jahr.asInteger() > 0)
        return jahr.asInteger();
    const fb::Field von = ustva_->fieldByName(QStringLiteral("DATE_FROM"));
    return von.isNull() ? 0 : von.asDate().year();
}

// --- the fillings --------------------------------------------------------------------------------

// the auxiliary statements of one filling, prepared once
struct TDataModuleSteuerVordrucke::Fuellen
{
    Fuellen(fb::Transaction& t, const QString& kontenSql, const QDate& von, const QDate& bis)
        : konten(DataModuleMain->IB_ConnectionMain, &t)
        , positiv(DataModuleMain->IB_ConnectionMain, &t)
        , negativ(DataModuleMain->IB_ConnectionMain, &t)
        , von_(von)
        , bis_(bis)
    {
        // Two sum statements are needed because the account column is part of the SQL text and
        // cannot be a parameter. They are prepared once and then run for each account with new
        // parameter values.
        konten.setSql(kontenSql);
        const QString summe = QStringLiteral("SELECT SUM(AMOUNTNET) AS SUMMENETTO FROM MOV_FINACC_ACCRECORDS\n"
                                             "WHERE (%1=:KONTO) AND \n"
                                             "  (ACCOUNTING_DATE >= :VON) AND \n"
                                             "  (ACCOUNTING_DATE < :BIS)");
        positiv.setSql(summe.arg(QStringLiteral("CONTRA_ACCOUNTNO")));
        negativ.setSql(summe.arg(QStringLiteral("ACCOUNTNO")));
        konten.prepare();
        positiv.prepare();
        negativ.prepare();
    }
    ~Fuellen()
    {
        for (fb::Cursor* c : { &konten, &positiv, &negativ }) {
            c->close();
            try {
                c->unprepare();
            } catch (...) {
                // the statements are freed with the cursors; nothing is lost
            }
        }
    }
    Fuellen(const Fuellen&) = delete;
    Fuellen& operator=(const Fuellen&) = delete;

    // the window's AMOUNTNET of the account on the contra side (positive) or its own side
    qint64 summe(bool gegenseite, int konto)
    {
        fb::Cursor& c = gegenseite ? positiv : negativ;
        c.paramByName(QStringLiteral("KONTO")).setInteger(konto);
        c.paramByName(QStringLiteral("VON")).setDate(von_);
        c.paramByName(QStringLiteral("BIS")).setDate(bis_);
        c.open();
        const fb::Field f = c.fieldByName(QStringLiteral("SUMMENETTO"));
        // A SUM over no rows still returns one row holding null, which cent turns into 0. The
        // field is evaluated before the cursor closes.
        const qint64 s = c.eof() ? 0 : cent(f);
        c.close();
        return s;
    }

    fb::Cursor konten, positiv, negativ;
    QDate von_, bis_;
};

// Fills the boxes of the open pre-return from the bookings. Each column "V_<number>" collects the
// accounts of the booking year that carry this number, and its value is their contra-side sum
// minus their own-side sum. The closing post computes the totals.
void TDataModuleSteuerVordrucke::DatenAusBuchungenErmittelnUSTVA()
{
    fb::Query& q = *ustva_;
    const int jahr = JahrUSTVA();
    if (!FormularJahr(jahr))
        throw std::runtime_error(KeinFormularMeldung(jahr).toStdString());
    const fb::Field datumVon = q.fieldByName(QStringLiteral("DATE_FROM"));
    const fb::Field datumBis = q.fieldByName(QStringLiteral("DATE_TO"));
    if (datumVon.isNull() || datumBis.isNull())
        throw std::runtime_error("Die Voranmeldung hat keinen Zeitraum.");
    Fuellen f(*transaktion_,
        QStringLiteral("SELECT ID FROM BAS_FINACC_PLAN WHERE (POSVATNOTIFICATION=:NUMMER) AND "
                       "(BOOKINGYEAR=:BUCHUNGSJAHR)"),
        datumVon.asDate(), datumBis.asDate().addDays(1));
    Fortschritt fortschritt(q.fieldCount());
    for (int i = 0; i < q.fieldCount(); ++i) {
        const fb::Column& spalte = q.column(i);
        const QString name = spalte.name;
        // "V_66" gives 66, while "V_" names with other text after it, and columns such as "Z_27",
        // give 0 and are passed over.
        const int n = name.startsWith(QLatin1String("V_")) ? kennzahl(name.mid(name.indexOf(u'_') + 1)) : 0;
        if (n > 0) {
            f.konten.paramByName(QStringLiteral("NUMMER")).setInteger(n);
            f.konten.paramByName(QStringLiteral("BUCHUNGSJAHR")).setInteger(jahr);
            QList<int> konten;
            for (f.konten.open(); !f.konten.eof(); f.konten.next())
                konten << f.konten.fieldByName(QStringLiteral("ID")).asInteger();
            f.konten.close();
            qint64 s = 0;
            for (int konto : konten)
                s += f.summe(true, konto) - f.summe(false, konto);
            // A column without an assigned account is left untouched, so an amount entered by hand
            // survives the filling. With accounts but a sum of 0 the box is cleared.
            if (!konten.isEmpty() || s != 0) {
                // Input tax stands on the account's own side: 500.00 there and nothing on the
                // contra side gives -500.00, turned into 500.00 here. USTVABeforePost then
                // subtracts the same seven boxes, so the two lists must change together.
                if (std::find(std::begin(kVorsteuerKennzahlen), std::end(kVorsteuerKennzahlen), n)
                    != std::end(kVorsteuerKennzahlen))
                    s = -s;
                inBearbeitung(q);
                fb::Field feld = q.fields(i);
                if (s == 0)
                    feld.clear();
                else if (istGeld(spalte))
                    feld.setDouble(betrag(s));
                else
                    feld.setInt64(s / 100); // truncated towards zero
            }
        }
        fortschritt.schritt();
    }
    // If no column had an account, the row is still in Browse and nothing is posted, so the totals
    // are not recomputed either.
    if (bearbeitet(q))
        q.post();
}

// Fills the open EUER row for one calendar year, answering 1, or -1 after showing the error.
// Unlike the pre-return filling it does not pass exceptions on to its caller.
int TDataModuleSteuerVordrucke::DatenAusBuchungenErmittelnEUER(int jahr)
{
    fb::Query& q = *euer_;
    try {
        if (!FormularJahr(jahr))
            throw std::runtime_error(KeinFormularMeldung(jahr).toStdString());
        const QDate von(jahr, 1, 1);
        Fuellen f(*transaktion_,
            QStringLiteral("SELECT ID, EUER_SH, EUER_POSTOTAL, EUER_CATEGORY, EUER_POSS, EUER_CATEGORY_S,\n"
                           " EUER_POSH, EUER_CATEGORY_H FROM BAS_FINACC_PLAN\n"
                           " WHERE (BOOKINGYEAR=:BUCHUNGSJAHR) AND\n"
                           " (((EUER_POSTOTAL=:NUMMER) AND (EUER_CATEGORY=:BLOCK) AND ((EUER_SH=0) or (EUER_SH is "
                           "null))) OR\n"
                           " ((EUER_POSS=:NUMMER) AND (EUER_CATEGORY_S=:BLOCK) AND (EUER_SH=1)) OR\n"
                           " ((EUER_POSH=:NUMMER) AND (EUER_CATEGORY_H=:BLOCK) AND (EUER_SH=1)))"),
            von, von.addYears(1));
        // the row remembers the year it was filled for
        inBearbeitung(q);
        q.fieldByName(QStringLiteral("DATE_FROM")).setDate(von);
        // The row stores the last day of the year, while the statements got 1 January of the next
        // year as their exclusive end.
        q.fieldByName(QStringLiteral("DATE_TO")).setDate(QDate(jahr, 12, 31));
        Fortschritt fortschritt(q.fieldCount());
        for (int i = 0; i < q.fieldCount(); ++i) {
            const fb::Column& spalte = q.column(i);
            const QString& name = spalte.name;
            // Box columns have exactly seven characters, "V_", one digit, "_" and three digits:
            // "V_3_100" gives block 3 and number 100. The length check keeps out names such as
            // "V_3_SUMME_14_33".
            const int block = name.size() == 7 && name.startsWith(QLatin1String("V_")) ? kennzahl(name.mid(2, 1)) : 0;
            const int p = block > 0 ? kennzahl(name.mid(4, 3)) : 0;
            if (p > 0) {
                f.konten.paramByName(QStringLiteral("BUCHUNGSJAHR")).setInteger(jahr);
                f.konten.paramByName(QStringLiteral("NUMMER")).setInteger(p);
                f.konten.paramByName(QStringLiteral("BLOCK")).setInteger(block);
                struct Konto
                {
                    int id;
                    bool getrennt, soll, haben;
                };
                QList<Konto> konten;
                for (f.konten.open(); !f.konten.eof(); f.konten.next()) {
                    auto wert = [&](const char* s) { return f.konten.fieldByName(QLatin1String(s)); };
                    // The statement does not say which side matched, so both assignments are
                    // compared again with the current box.
                    konten << Konto { wert("ID").asInteger(), wert("EUER_SH").asInteger() == 1,
                        wert("EUER_POSS").asInteger() == p && wert("EUER_CATEGORY_S").asInteger() == block,
                        wert("EUER_POSH").asInteger() == p && wert("EUER_CATEGORY_H").asInteger() == block };
                }
                f.konten.close();
                qint64 s = 0;
                for (const Konto& k : konten) {
                    // With 500.00 on its own side and 120.00 on the contra side, a separated
                    // account adds 500.00, 120.00 or both, depending on its assignments. A joint
                    // account adds 120.00 - 500.00 = -380.00, which in blocks 3 and 4 ends up as
                    // 380.00 if no other account changes the sum.
                    if (k.getrennt) {
                        if (k.soll)
                            s += f.summe(false, k.id);
                        if (k.haben)
                            s += f.summe(true, k.id);
                    } else {
                        s += f.summe(true, k.id) - f.summe(false, k.id);
                    }
                }
                if (!konten.isEmpty() || s != 0) {
                    // expenses and reserves show as positive amounts
                    if ((block == 3 || block == 4) && s < 0)
                        s = -s;
                    inBearbeitung(q);
                    if (istGeld(spalte))
                        q.fields(i).setDouble(betrag(s));
                    else
                        q.fields(i).setInt64(s / 100);
                }
            }
            fortschritt.schritt();
        }
        // The row was put into Edit before the loop, so this post also runs when no box had an
        // account. It saves the period and lets EUERBeforePost renew the totals.
        if (bearbeitet(q))
            q.post();
        return 1;
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
        return -1;
    }
}

// --- save rules and defaults ---------------------------------------------------------------------

void TDataModuleSteuerVordrucke::USTVABeforePost(fb::Query& q)
{
    const int jahr = q.fieldByName(QStringLiteral("TIMESLICE_YEAR")).isNull()
        ? q.fieldByName(QStringLiteral("DATE_FROM")).asDate().year()
        : q.fieldByName(QStringLiteral("TIMESLICE_YEAR")).asInteger();
    const TFormularJahr* j = FormularJahr(jahr);
    if (!j)
        throw std::runtime_error(KeinFormularMeldung(jahr).toStdString());
    // the tax of a base in whole euros is exact in cents
    const qint64 z27 = euro(q, "V_51") * j->SatzVoll;
    const qint64 z28 = euro(q, "V_86") * j->SatzErmaessigt;
    const qint64 z35 = euro(q, "V_97") * j->SatzVoll;
    const qint64 z36 = euro(q, "V_93") * j->SatzErmaessigt;
    // From here each line builds on the one before, so the order matters. With 160.00 of tax,
    // 20.00 in V_36 and 50.00 in V_66, Z_43 and Z_53 are 180.00 and Z_62 is 130.00. V_39 is taken
    // off last to give V_83.
    const qint64 z43 = z27 + z28 + z35 + z36 + summe(q, { "V_36", "V_80", "V_98", "V_96" });
    const qint64 z53 = z43 + summe(q, { "V_53", "V_74", "V_85", "V_65" });
    const qint64 z62 = z53 - summe(q, { "V_66", "V_61", "V_62", "V_67", "V_63", "V_64", "V_59" });
    const qint64 z65 = z62 + cent(q, "V_69");
    const qint64 v83 = z65 - cent(q, "V_39");
    const std::pair<const char*, qint64> werte[] = { { "Z_27", z27 }, { "Z_28", z28 }, { "Z_35", z35 }, { "Z_36", z36 },
        { "Z_43", z43 }, { "Z_53", z53 }, { "Z_62", z62 }, { "Z_65", z65 }, { "V_83", v83 } };
    for (const auto& [feld, wert] : werte)
        setzeCent(q, feld, wert);
    bearbeiterSetzen(q);
    nullWerteLeeren(q, TSteuerTabelle::USTVA);
    // These four are derived columns and so were skipped by nullWerteLeeren. The remaining totals
    // keep a 0.00.
    for (const char* feld : { "Z_27", "Z_28", "Z_35", "Z_36" })
        if (cent(q, feld) == 0)
            q.fieldByName(QLatin1String(feld)).clear();
}

void TDataModuleSteuerVordrucke::EUERBeforePost(fb::Query& q)
{
    // Comes first because V_4_124 is part of the income total V_2_159. In the same way V_4_190
    // goes into the expense total V_3_199.
    const qint64 v4_124 = summe(q, { "V_4_120", "V_4_121", "V_4_122", "V_4_123" });
    const qint64 v2_159
        = summe(
              q, { "V_2_102", "V_2_103", "V_2_104", "V_2_106", "V_2_108", "V_2_111", "V_2_112", "V_2_140", "V_2_141" })
        + v4_124;
    const qint64 v3_143 = cent(q, "V_3_140") - cent(q, "V_3_142");
    const qint64 summe14_33
        = summe(q,
              { "V_3_190", "V_3_191", "V_3_100", "V_3_110", "V_3_120", "V_3_136", "V_3_131", "V_3_130", "V_3_134",
                  "V_3_132", "V_3_135", "V_3_176", "V_3_172", "V_3_150", "V_3_151" })
        + v3_143;
    const qint64 summe37_43 = summe(q, { "V_3_178", "V_3_179", "V_3_174", "V_3_175", "V_3_173", "V_3_177" });
    const qint64 v4_190 = summe(q, { "V_4_187", "V_4_188", "V_4_189" });
    const qint64 v3_199 = summe14_33 + summe37_43
        + summe(q, { "V_3_192", "V_3_193", "V_3_194", "V_3_183", "V_3_185", "V_3_186" }) + v4_190;
    // The result V_3_119 is income less expenses: 10000.00 and 4000.00 give 6000.00, and a loss is
    // negative. Zeros stay in this table, as nullWerteLeeren is not called for it.
    const std::pair<const char*, qint64> werte[] = { { "V_4_124", v4_124 }, { "V_2_159", v2_159 },
        { "V_3_143", v3_143 }, { "V_3_SUMME_14_33", summe14_33 }, { "V_3_SUMME_37_43", summe37_43 },
        { "V_4_190", v4_190 }, { "V_3_199", v3_199 }, { "V_3_119", v2_159 - v3_199 } };
    for (const auto& [feld, wert] : werte)
        setzeCent(q, feld, wert);
    bearbeiterSetzen(q);
}

void TDataModuleSteuerVordrucke::USTEKLBeforePost(fb::Query& q)
{
    // Section C adds the stored "_2" tax amounts as they stand in the row and does not calculate
    // them again from their bases.
    const qint64 c = summe(q,
        { "C_290_2", "C_175_2", "C_176_2", "C_275_2", "C_195_2", "C_196_2", "C_156", "C_256", "C_258", "C_317",
            "C_319" });
    const qint64 d = summe(q, { "D_320", "D_761", "D_762", "D_466", "D_467", "D_333", "D_334", "D_759", "D_760" });
    const qint64 e357 = summe(q, { "E_ROW86_1", "E_ROW87_1", "E_ROW88_1" });
    const qint64 e359 = summe(q, { "E_ROW86_2", "E_ROW87_2", "E_ROW88_2" });
    const qint64 f98 = c + summe(q, { "F_ROW93", "F_ROW94", "F_ROW95", "F_ROW96" }) + e359;
    // The remainder takes off the deductions of section D and the first column of section E, whose
    // second column was added in f98. F_816 and F_820 then subtract F_ROW106 and F_ROW108 in turn.
    const qint64 f101 = f98 - d - e357;
    const qint64 f105 = f101 + summe(q, { "F_318", "F_331", "F_391" });
    const qint64 f816 = f105 - cent(q, "F_ROW106");
    const std::pair<const char*, qint64> werte[] = { { "C_SUMME", c }, { "D_SUMME", d }, { "E_SUM_357", e357 },
        { "E_SUM_359", e359 }, { "F_ROW98_SUM", f98 }, { "F_ROW101_REST", f101 }, { "F_ROW105", f105 },
        { "F_816", f816 }, { "F_820", f816 - cent(q, "F_ROW108") } };
    for (const auto& [feld, wert] : werte)
        setzeCent(q, feld, wert);
    bearbeiterSetzen(q);
    nullWerteLeeren(q, TSteuerTabelle::USTEKL);
}

void TDataModuleSteuerVordrucke::USTVANewRecord(fb::Query& q)
{
    USTVAStandardwerte(q, firma_);
}

void TDataModuleSteuerVordrucke::EUERNewRecord(fb::Query& q)
{
    anlegerSetzen(q);
    q.fieldByName(QStringLiteral("V_1_TAXNO")).setString(Firma("TAXNUMBER"));
    q.fieldByName(QStringLiteral("V_1_NAME")).setString(Firma("NAME1"));
    q.fieldByName(QStringLiteral("V_1_COMPANYKIND")).setString(Firma("COMPANYKIND"));
}

void TDataModuleSteuerVordrucke::USTEKLNewRecord(fb::Query& q)
{
    anlegerSetzen(q);
    const std::pair<const char*, const char*> kopie[] = { { "TAXNO", "TAXNUMBER" }, { "A_CO_NAME1", "NAME1" },
        { "A_CO_NAME2", "NAME2" }, { "A_CO_KIND", "COMPANYKIND" }, { "A_CO_STREET", "STREET" },
        { "A_CO_ZIPCODE", "ZIPCODE" }, { "A_CO_CITY", "CITY" }, { "A_CO_PHONE", "PHONE1" }, { "A_CO_EMAIL", "EMAIL" } };
    for (const auto& [spalte, quelle] : kopie)
        q.fieldByName(QLatin1String(spalte)).setString(Firma(quelle));
}

// --- opening a form ------------------------------------------------------------------------------

namespace {

// the data module of one call: created when none exists, freed at the end of the call
struct Modul
{
    Modul()
    {
        // The constructor registers the new module in the global pointer, so dm() works in both
        // cases. A module that already existed is reused and survives the call, but abschliessen
        // and verwerfen close its queries and end its transaction.
        if (!DataModuleSteuerVordrucke) {
            eigenes = std::make_unique<TDataModuleSteuerVordrucke>();
        }
    }
    TDataModuleSteuerVordrucke& dm() const { return *DataModuleSteuerVordrucke; }
    std::unique_ptr<TDataModuleSteuerVordrucke> eigenes;
};

// after the viewer: keep the changes for a result above 0, otherwise discard them
void abschliessen(TDataModuleSteuerVordrucke& dm, fb::Query& q, int ergebnis)
{
    // Post or cancel has to come before the queries close, and the commit after that. A result of
    // 0 or less also undoes what a filling had already posted, including an EUER row appended for
    // this showing.
    if (bearbeitet(q)) {
        if (ergebnis > 0)
            q.post();
        else
            q.cancel();
    }
    dm.Schliessen();
    fb::Transaction& t = dm.IB_TransactionSteuerVordrucke();
    if (t.started())
        ergebnis > 0 ? t.commit() : t.rollback();
}

// Drops pending edits and the transaction after a failure. Exceptions are swallowed because this
// runs while another error is being handled, and that one should reach the user.
void verwerfen(TDataModuleSteuerVordrucke& dm)
{
    try {
        for (TSteuerTabelle t : { TSteuerTabelle::USTVA, TSteuerTabelle::EUER, TSteuerTabelle::USTEKL })
            if (bearbeitet(dm.Abfrage(t)))
                dm.Abfrage(t).cancel();
        dm.Schliessen();
        if (dm.IB_TransactionSteuerVordrucke().started())
            dm.IB_TransactionSteuerVordrucke().rollback();
    } catch (...) {
        // the transaction is rolled back with the data module; nothing is kept
    }
}

int anzeigen(const QString& name)
{
    // A registered function replaces the built-in viewer and must follow the same convention: a
    // result above 0 keeps the changes.
    const auto& fn = SteuerVordruckeDienste().VordruckAnzeigen;
    return fn ? fn(name) : SteuerVordruckAnzeigen(name);
}

// One showing of the form `name` for row `id` of `tabelle`: `vorbereiten` readies the row
// (false: the form cannot be shown, -1), then the viewer runs and its changes are kept
// for a result above 0. An error is shown and answers -1.
template<class Vorbereiten>
int formularZeigen(TSteuerTabelle tabelle, int id, const QString& name, const Vorbereiten& vorbereiten)
{
    // Declared outside the try block, so the module still exists when the handler below discards
    // the changes.
    Modul m;
    TDataModuleSteuerVordrucke& dm = m.dm();
    try {
        dm.FirmaUndFinanzamtLesen();
        dm.Oeffnen(tabelle, id);
        fb::Query& q = dm.Abfrage(tabelle);
        // Nothing is cleaned up on this path: a preparation that returns false must have discarded
        // its changes and shown its message itself.
        if (!vorbereiten(dm, q))
            return -1;
        const int ergebnis = anzeigen(name);
        abschliessen(dm, q, ergebnis);
        return ergebnis;
    } catch (const std::exception& e) {
        // Discards before the message appears, so no transaction stays open while the user reads
        // it.
        verwerfen(dm);
        MeldungAnzeigen(QString::fromStdString(e.what()));
        return -1;
    }
}

} // namespace

int SteuerVordruckAnzeigen_USTVA(int id, bool fuellen)
{
    return formularZeigen(
        TSteuerTabelle::USTVA, id, QStringLiteral("USTVA"), [fuellen](TDataModuleSteuerVordrucke& dm, fb::Query& q) {
            if (q.isEmpty())
                throw std::runtime_error("Die Umsatzsteuer-Voranmeldung ist nicht mehr vorhanden.");
            // The year is stored in the row, so it can only be checked after opening. It is tested
            // even without a filling, because a later post would throw for a year without forms.
            const int jahr = dm.JahrUSTVA();
            if (!FormularJahr(jahr)) {
                verwerfen(dm);
                MeldungAnzeigen(KeinFormularMeldung(jahr));
                return false;
            }
            if (fuellen)
                dm.DatenAusBuchungenErmittelnUSTVA();
            return true;
        });
}

int SteuerVordruckAnzeigen_EUER(int id, bool fuellen, int jahr)
{
    // Here the year comes from the caller, so it is rejected before a module or transaction is
    // needed.
    if (!FormularJahr(jahr)) {
        MeldungAnzeigen(KeinFormularMeldung(jahr));
        return -1;
    }
    return formularZeigen(TSteuerTabelle::EUER, id, QStringLiteral("EUER"),
        [id, fuellen, jahr](TDataModuleSteuerVordrucke& dm, fb::Query& q) {
            if (q.isEmpty()) {
                // the caller's ID, so that the next call finds the row again
                q.append();
                // Replaces an ID drawn from the generator. The defaults come from EUERNewRecord,
                // which runs for the appended record.
                q.fieldByName(QStringLiteral("ID")).setInteger(id);
            } else {
                q.edit();
            }
            q.post(); // the totals are recomputed before the viewer shows them
            if (fuellen)
                dm.DatenAusBuchungenErmittelnEUER(jahr);
            return true;
        });
}
