/*
 * Takes the orders of a web shop from rows in memory into the tables EXT_CUSTOMERS, EXT_ORDERS and
 * EXT_ORDERS_POSITIONS. A field catalogue names the fields a row may hold, and the memory table
 * drops unknown or switched-off fields and completes the row as it is appended. The processing
 * then sorts the rows by order number, checks the rows of one number together, tests under a lock
 * whether the order is already stored, and writes it as one unit of work. The transaction in use
 * (the module's own or the caller's) decides whether that unit ends with a commit or with a
 * released savepoint, and how long the lock is held. The field groups must be set before rows are
 * appended, because both the filter and the writer go by them.
 */
#include "velmaro/interchange/uDataModuleWebShop.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uNummernSperre.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

// the option row whose lock serialises the duplicate test of every workstation's import
constexpr int kOptionSperre = 821;
// Read once at the start of a processing run; the rate stands in for freight and surcharges that
// come without a percentage.
constexpr int kOptionVollerSteuersatz = 55;

const QString kImport = QStringLiteral("Import");

void meldung(const QString& text, ui::Icon icon = ui::Icon::Information, const QString& caption = kImport)
{
    ui::showMessage({ icon, caption, text });
}

void fehlerMeldung(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, StandardmeldungenAnwendungsname(), text });
}

QString ausnahme(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

using F = TImportFeldTyp;

// Builds the catalogue in one pass. The group is the switch a field hangs on; an empty group means
// the field cannot be switched off. A text field needs a length above 0, since ImportWertAusText
// cuts to it and a length of 0 would leave nothing of the value.
std::vector<TImportFeld> felderAufbauen()
{
    std::vector<TImportFeld> f;
    auto add = [&f](const QString& name, F typ, int laenge = 0, const QString& gruppe = {}) {
        f.push_back({ name, typ, laenge, gruppe });
    };
    // A number the shop sends here is overwritten by the row's place in the memory table when the
    // row is appended.
    add(QStringLiteral("ID"), F::Ganzzahl);
    add(QStringLiteral("BestellnummerShop"), F::Ganzzahl);
    add(QStringLiteral("Bestelldatum"), F::DatumZeit);
    add(QStringLiteral("BestellwertBrutto"), F::Zahl, 0, QStringLiteral("BestellSummen"));
    add(QStringLiteral("WunschLieferdatum"), F::DatumZeit, 0, QStringLiteral("WunschLieferdatum"));
    add(QStringLiteral("Lieferart"), F::Text, 50, QStringLiteral("Lieferart"));
    add(QStringLiteral("Zahlungsart"), F::Text, 50, QStringLiteral("Zahlungsart"));
    for (int i = 1; i <= 5; ++i)
        add(QStringLiteral("ZusatzfeldBestellung%1").arg(i), F::Text, 50, QStringLiteral("ZusatzfelderBestellung"));
    add(QStringLiteral("AnmerkungenBestellung"), F::Text, 255, QStringLiteral("AnmerkungenBestellung"));
    add(QStringLiteral("Kundennummer"), F::Ganzzahl);
    add(QStringLiteral("KundennummerWebshop"), F::Ganzzahl, 0, QStringLiteral("KundennummerWebshop"));
    // the customer's address; the delivery and invoice addresses repeat its fields
    const struct
    {
        // The two spellings differ in places ("PersonGeschlecht" but "PersGeschl",
        // "Firmenzusatzname" but "Firmenzusatz"), so code that builds a field name from a prefix
        // has to use the right column of this table.
        const char* kunde;
        const char* abweichend; // nullptr: the customer only
        int laenge;
    } adresse[] = {
        { "Firmenname", "Firmenname", 50 },
        { "Firmenzusatzname", "Firmenzusatz", 50 },
        { "PersonAnrede", "PersAnrede", 30 },
        { "PersonGeschlecht", "PersGeschl", 1 },
        { "PersonTitel", "PersTitel", 30 },
        { "PersonNachname", "PersNachname", 50 },
        { "PersonVorname", "PersVorname", 50 },
        { "Strasse", "Strasse", 50 },
        { "Postleitzahl", "Postleitzahl", 10 },
        { "Ort", "Ort", 50 },
        { "LaenderCode", "LaenderCode", 5 },
        { "Land", "Land", 50 },
        { "Email", "Email", 50 },
        { "Telefon", "Telefon", 40 },
        { "Fax", "Fax", 40 },
        { "UmsatzsteuerIdentnummer", nullptr, 20 },
        { "BankkontoInhaber", nullptr, 27 },
        { "Bankkontonummer", nullptr, 20 },
        { "BankkontoBLZ", nullptr, 15 },
        { "BankkontoBankName", nullptr, 40 },
    };
    for (const auto& a : adresse)
        add(QLatin1String(a.kunde), F::Text, a.laenge, QStringLiteral("Kunde"));
    for (int i = 1; i <= 5; ++i)
        add(QStringLiteral("ZusatzfeldKunde%1").arg(i), F::Text, 50, QStringLiteral("ZusatzfelderKunde"));
    // The group name doubles as the prefix of its fields: "abweichendLieferung" and "PersAnrede"
    // give "abweichendLieferungPersAnrede". BeforePost and kundeSchreiben build the names the same
    // way, so a renamed group must be renamed there too.
    for (const char* art : { "Lieferung", "Rechnung" })
        for (const auto& a : adresse)
            if (a.abweichend)
                add(QStringLiteral("abweichend") + QLatin1String(art) + QLatin1String(a.abweichend), F::Text, a.laenge,
                    QStringLiteral("abweichend") + QLatin1String(art));
    for (const char* n : { "FrachtkostenNetto", "FrachtkostenBrutto", "FrachtkostenMwStProzent" })
        add(QLatin1String(n), F::Zahl, 0, QStringLiteral("Fracht"));
    // The number goes to the end of the field name and of the group, so "ZuschlagkostenNetto2"
    // belongs to "Zuschlaege2" and the three surcharges can be switched one by one.
    for (int i = 1; i <= 3; ++i)
        for (const char* n : { "ZuschlagkostenNetto", "ZuschlagkostenBrutto", "ZuschlagkostenMwStProzent" })
            add(QLatin1String(n) + QString::number(i), F::Zahl, 0, QStringLiteral("Zuschlaege%1").arg(i));
    add(QStringLiteral("Positionsnummer"), F::Ganzzahl);
    add(QStringLiteral("Artikelnummer"), F::Text, 20, QStringLiteral("Positionen"));
    add(QStringLiteral("ArtikelnummerShop"), F::Text, 32, QStringLiteral("ArtikelnummerShop"));
    add(QStringLiteral("Menge"), F::Zahl, 0, QStringLiteral("Positionen"));
    add(QStringLiteral("abweichenderEinzelpreisNetto"), F::Zahl, 0, QStringLiteral("abweichendeArtikeldaten"));
    add(QStringLiteral("abweichenderEinzelpreisBrutto"), F::Zahl, 0, QStringLiteral("abweichendeArtikeldaten"));
    add(QStringLiteral("abweichendeMwStProzent"), F::Zahl, 0, QStringLiteral("abweichendeArtikeldaten"));
    add(QStringLiteral("abweichenderArtikeltext"), F::Text, 255, QStringLiteral("abweichendeArtikeldaten"));
    add(QStringLiteral("RabattProzent"), F::Zahl, 0, QStringLiteral("Rabatt"));
    for (int i = 1; i <= 5; ++i)
        add(QStringLiteral("ZusatzfeldPosition%1").arg(i), F::Text, 50, QStringLiteral("ZusatzfelderPosition"));
    return f;
}

} // namespace

// Built on the first call and constant afterwards. ImportFeld hands out pointers into this vector,
// so it must not grow or be reordered once it is built.
const std::vector<TImportFeld>& ImportFelder()
{
    static const std::vector<TImportFeld> felder = felderAufbauen();
    return felder;
}

// Finds a field by its exact name, upper and lower case included, through an index built on first
// use. nullptr means the catalogue does not know the name; the memory table then drops the value.
const TImportFeld* ImportFeld(const QString& name)
{
    static const std::map<QString, const TImportFeld*> index = [] {
        std::map<QString, const TImportFeld*> m;
        for (const TImportFeld& f : ImportFelder())
            m[f.name] = &f;
        return m;
    }();
    const auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// The groups that can be switched off, the same nineteen names as in GruppenAusEinstellungen.
// "Positionen" is left out because article number and quantity belong to every order line, and
// GruppeAn reports that group as on in any case.
const QStringList& ImportFeldGruppen()
{
    static const QStringList gruppen = {
        QStringLiteral("Lieferart"),
        QStringLiteral("Zahlungsart"),
        QStringLiteral("BestellSummen"),
        QStringLiteral("AnmerkungenBestellung"),
        QStringLiteral("WunschLieferdatum"),
        QStringLiteral("KundennummerWebshop"),
        QStringLiteral("ArtikelnummerShop"),
        QStringLiteral("Kunde"),
        QStringLiteral("abweichendLieferung"),
        QStringLiteral("abweichendRechnung"),
        QStringLiteral("Fracht"),
        QStringLiteral("Zuschlaege1"),
        QStringLiteral("Zuschlaege2"),
        QStringLiteral("Zuschlaege3"),
        QStringLiteral("ZusatzfelderKunde"),
        QStringLiteral("ZusatzfelderBestellung"),
        QStringLiteral("ZusatzfelderPosition"),
        QStringLiteral("abweichendeArtikeldaten"),
        QStringLiteral("Rabatt"),
    };
    return gruppen;
}

// Turns the text of the shop into a value of the field's type. Blank text and text that cannot be
// read as that type give an invalid QVariant and no error: "12a" in a whole-number field ends up
// like a field that was not sent.
QVariant ImportWertAusText(const TImportFeld& feld, const QString& roh)
{
    const QString text = roh.trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    switch (feld.typ) {
    case F::Ganzzahl: {
        const int v = text.toInt(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case F::Zahl: {
        // the shops send a decimal point; a German comma is taken as well
        const auto v = rtl::StrToFloatPlainOrGerman(text);
        return v ? QVariant(*v) : QVariant();
    }
    case F::DatumZeit: {
        // ISO as the shops send it, or German
        const QDateTime d = rtl::StrToDateTime(text);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    // The trimmed copy served the blank test only. The value keeps its outer spaces, and leading
    // ones count towards the length.
    case F::Text:
        return roh.left(feld.laenge);
    }
    return {};
}

// Filters first and completes afterwards, so the hook does not see values of switched-off groups.
// What the hook itself adds is no longer filtered; it therefore has to ask GruppeAn before it
// fills a field.
void TImportTabelle::anhaengen(TImportZeile zeile)
{
    // erase returns the iterator behind the removed entry, so the loop steps forward itself only
    // when it keeps one.
    for (auto it = zeile.begin(); it != zeile.end();) {
        const TImportFeld* f = ImportFeld(it.key());
        if (!f || (!f->gruppe.isEmpty() && ausgeschaltet.count(f->gruppe)))
            it = zeile.erase(it);
        else
            ++it;
    }
    // Numbers the rows from 1 in the order they arrive: with two rows in the table the next one
    // gets 3.
    zeile[QStringLiteral("ID")] = static_cast<int>(zeilen_.size()) + 1;
    if (vervollstaendigen)
        vervollstaendigen(zeile);
    zeilen_.push_back(std::move(zeile));
}

// --- data module -----------------------------------------------------------------------------

// The lock on the option row that serialises the duplicate test: held from the test until the
// unit of work that writes the order has ended (for a caller's transaction, until the caller
// commits or rolls back, also after this module is gone).
struct TDataModuleWebShop::Sperre
{
    explicit Sperre(fb::Connection& c)
        : sperre(c)
    {
    }
    TNummernSperre sperre;
};

// Starts with the module's own transaction as the one in use. The hook captures this, so the
// module has to stay at its address as long as rows are appended.
TDataModuleWebShop::TDataModuleWebShop()
    : IB_TransactionWebShop(DataModuleMain->IB_ConnectionMain)
    , t_(&IB_TransactionWebShop)
{
    // A concurrency transaction sees the database as it was when it started. bereitsVorhanden
    // therefore opens a second, read-committed one to find orders other workstations have
    // committed since.
    IB_TransactionWebShop.setIsolation(fb::Isolation::Concurrency);
    SQLMemTableImportKomplett.vervollstaendigen = [this](TImportZeile& z) { SQLMemTableImportKomplettBeforePost(z); };
    Zuordnungsdatei = QDir(ProgrammOrdner()).filePath(QStringLiteral("WebShop/Config/XMLVelmaroZuordnung.txt"));
}

// Rolls back what is still open in the module's own transaction; a caller's transaction is left
// alone. The exception is swallowed because a destructor must not let it out.
TDataModuleWebShop::~TDataModuleWebShop()
{
    if (IB_TransactionWebShop.started()) {
        try {
            IB_TransactionWebShop.rollback();
        } catch (const std::exception&) {
            // the attachment is gone; the server dropped the unit of work
        }
    }
}

// Null returns to the module's own transaction. The choice belongs before the first write or
// lookup, since lock, savepoint and commit all follow from it. A caller's transaction has to
// outlive its use here.
void TDataModuleWebShop::TransaktionSetzen(fb::Transaction* transaktion)
{
    t_ = transaktion ? transaktion : &IB_TransactionWebShop;
}

// Empties both sets together: the one in the memory table filters incoming rows, aus_ steers the
// writer. If they differed, the writer would fill columns from fields the filter had dropped, or
// leave out values that had come through.
void TDataModuleWebShop::AlleGruppenEinschalten()
{
    aus_.clear();
    SQLMemTableImportKomplett.ausgeschaltet.clear();
}

// Derives the switched-off groups from the shop settings. Differing addresses and the customer's
// extra fields also need the group "Kunde", because they are stored on the customer row, which is
// not written without it. Freight and surcharges count as on when an article ID above 0 is
// assigned to them. With "Kunde" off and a delivery address wanted, for example,
// "abweichendLieferung" still ends up off.
void TDataModuleWebShop::GruppenAusEinstellungen(const TWebshop& w, bool kundenPflege, bool artikelPflege)
{
    const bool kunde = w.FeldGruppe_Kunde;
    const std::pair<const char*, bool> regeln[] = {
        { "Lieferart", w.FeldGruppe_Lieferart },
        { "Zahlungsart", w.FeldGruppe_Zahlungsart },
        { "BestellSummen", w.FeldGruppe_BestellSummen },
        { "AnmerkungenBestellung", w.FeldGruppe_AnmerkungenBestellung },
        { "WunschLieferdatum", w.FeldGruppe_WunschLieferdatum },
        { "KundennummerWebshop", kundenPflege },
        { "ArtikelnummerShop", artikelPflege },
        { "Kunde", kunde },
        { "abweichendLieferung", kunde && w.FeldGruppe_abweichendLieferung },
        { "abweichendRechnung", kunde && w.FeldGruppe_abweichendRechnung },
        { "Fracht", w.GetFrachtArtikelID() > 0 },
        { "Zuschlaege1", w.GetZuschlagArtikelID1() > 0 },
        { "Zuschlaege2", w.GetZuschlagArtikelID2() > 0 },
        { "Zuschlaege3", w.GetZuschlagArtikelID3() > 0 },
        { "ZusatzfelderKunde", kunde && w.FeldGruppe_ZusatzfelderKunde },
        { "ZusatzfelderBestellung", w.FeldGruppe_ZusatzfelderBestellung },
        { "ZusatzfelderPosition", w.FeldGruppe_ZusatzfelderPosition },
        { "abweichendeArtikeldaten", w.FeldGruppe_abweichendeArtikeldaten },
        { "Rabatt", w.FeldGruppe_Rabatt },
    };
    // Starts from an empty set, so a group switched off by an earlier call does not stay off.
    aus_.clear();
    for (const auto& [gruppe, an] : regeln)
        if (!an)
            aus_.insert(QLatin1String(gruppe));
    SQLMemTableImportKomplett.ausgeschaltet = aus_;
}

// Stores only what is off, so a name that stands in no list counts as on. A misspelled group name
// is therefore not noticed here.
bool TDataModuleWebShop::GruppeAn(const QString& gruppe) const
{
    return gruppe.isEmpty() || gruppe == QLatin1String("Positionen") || !aus_.count(gruppe);
}

namespace {

// An absent field and an empty one both give the empty text; code that must tell them apart has to
// look at the row itself.
QString text(const TImportZeile& z, const QString& feld)
{
    return z.value(feld).toString();
}

// 0 for a field that is absent or holds no number, which is why the cost and total fields treat 0
// as not sent.
double zahl(const TImportZeile& z, const QString& feld)
{
    return z.value(feld).toDouble();
}

// an amount the shop sent, as the decimal it wrote
rtl::Money betrag(const TImportZeile& z, const QString& feld)
{
    return rtl::Money::fromDouble(zahl(z, feld));
}

// 0 when the field is absent, so callers test for "below 1" to recognise a number that was not
// given.
int ganz(const TImportZeile& z, const QString& feld)
{
    return z.value(feld).toInt();
}

// the fields of an ordered line; every other field belongs to the order and its buyer
bool positionsFeld(const QString& feld)
{
    // BestellungPruefen relies on this list. "ID" must be in it because it differs from row to
    // row; without it an order of two lines would look like two orders with one number. A new line
    // field belongs here for the same reason.
    static const QStringList felder { QStringLiteral("ID"), QStringLiteral("Positionsnummer"),
        QStringLiteral("Artikelnummer"), QStringLiteral("ArtikelnummerShop"), QStringLiteral("Menge"),
        QStringLiteral("abweichenderEinzelpreisNetto"), QStringLiteral("abweichenderEinzelpreisBrutto"),
        QStringLiteral("abweichendeMwStProzent"), QStringLiteral("abweichenderArtikeltext"),
        QStringLiteral("RabattProzent") };
    return felder.contains(feld) || feld.startsWith(QLatin1String("ZusatzfeldPosition"));
}

// the salutation of a sex letter: m → "Herr", f or w → "Frau", any other letter → empty
QString anredeAusGeschlecht(const QString& geschlecht)
{
    const QString g = geschlecht.trimmed().toLower();
    if (g == QLatin1String("m"))
        return QStringLiteral("Herr");
    if (g == QLatin1String("f") || g == QLatin1String("w"))
        return QStringLiteral("Frau");
    return {};
}

} // namespace

// Completes a row while it is appended, in three steps whose order matters: the customer's country
// code first, because the other addresses may copy it, then the code the customer borrows from
// them, last the salutations. Values the shop sent are not overwritten.
void TDataModuleWebShop::SQLMemTableImportKomplettBeforePost(TImportZeile& z)
{
    // Looks up the code of a country name in a short read-only transaction of its own, so it does
    // not touch the import's unit of work. A name not in the table gives the empty text; a
    // database error passes on to whoever appends the row.
    auto code = [](const QString& land) {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.setReadOnly(true);
        fb::Statement q(t.connection(), &t);
        q.setSql(QStringLiteral("select CODE from SUP_COUNTRIES where COUNTRY = :COUNTRY"));
        q.paramByName(QStringLiteral("COUNTRY")).setString(land);
        q.execute();
        const QString c = q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asString() : QString();
        t.commit();
        return c;
    };
    const QString kundeLand = text(z, QStringLiteral("Land"));
    if (GruppeAn(QStringLiteral("Kunde")) && !kundeLand.isEmpty() && text(z, QStringLiteral("LaenderCode")).isEmpty())
        z[QStringLiteral("LaenderCode")] = code(kundeLand).left(5);
    for (const QString& art : { QStringLiteral("abweichendLieferung"), QStringLiteral("abweichendRechnung") }) {
        if (!GruppeAn(art))
            continue;
        const QString land = text(z, art + QStringLiteral("Land"));
        if (land.isEmpty() || !text(z, art + QStringLiteral("LaenderCode")).isEmpty())
            continue;
        // An address in the customer's country takes the customer's code without a second query.
        // If both name "Deutschland" and the customer's code is "DE", the delivery address gets
        // "DE" as well.
        z[art + QStringLiteral("LaenderCode")]
            = land != kundeLand ? code(land).left(5) : z.value(QStringLiteral("LaenderCode")).toString();
    }
    // A customer still without a code takes that of the delivery address, and failing that of the
    // invoice address. This needs all three groups switched on.
    if (GruppeAn(QStringLiteral("Kunde")) && GruppeAn(QStringLiteral("abweichendLieferung"))
        && GruppeAn(QStringLiteral("abweichendRechnung")) && text(z, QStringLiteral("LaenderCode")).isEmpty()) {
        const QString lief = text(z, QStringLiteral("abweichendLieferungLaenderCode"));
        const QString rech = text(z, QStringLiteral("abweichendRechnungLaenderCode"));
        if (!lief.isEmpty())
            z[QStringLiteral("LaenderCode")] = lief;
        else if (!rech.isEmpty())
            z[QStringLiteral("LaenderCode")] = rech;
    }
    const std::pair<QString, QString> personen[] = {
        { QStringLiteral("Kunde"), QStringLiteral("Person") },
        { QStringLiteral("abweichendLieferung"), QStringLiteral("abweichendLieferungPers") },
        { QStringLiteral("abweichendRechnung"), QStringLiteral("abweichendRechnungPers") },
    };
    for (const auto& [gruppe, vorsilbe] : personen) {
        if (!GruppeAn(gruppe))
            continue;
        const QString anrede = vorsilbe + QStringLiteral("Anrede");
        // The field of the sex is spelled out for the customer and shortened for the two other
        // addresses, as the catalogue has it.
        const QString geschlecht
            = vorsilbe + (gruppe == QLatin1String("Kunde") ? QStringLiteral("Geschlecht") : QStringLiteral("Geschl"));
        // A salutation from the shop wins over the one derived from the sex. A letter without a
        // known salutation leaves the field untouched and does not write an empty text.
        if (text(z, anrede).isEmpty() && !text(z, geschlecht).isEmpty()) {
            const QString a = anredeAusGeschlecht(text(z, geschlecht));
            if (!a.isEmpty())
                z[anrede] = a;
        }
    }
}

namespace {

// One row of an EXT_ table: the columns set, inserted with an ID of the table's generator and
// the row's creation columns. Column names are the program's own; every value is bound.
class ExtZeile
{
public:
    // Setting a column a second time replaces its value. The map sorts the columns by name, and
    // the insert statement follows that order.
    void setze(const char* spalte, const QVariant& wert) { werte_[QLatin1String(spalte)] = wert; }
    void setze(const QString& spalte, const QVariant& wert) { werte_[spalte] = wert; }

    // Draws the ID, adds the creation columns and inserts in the given transaction without ending
    // it, so the caller decides whether the row stays. ID, LOCATION and the user and date columns
    // overwrite values set under the same names. Database errors pass on to the caller.
    int einfuegen(fb::Transaction& t, const char* tabelle, const char* generator)
    {
        fb::Statement g(t.connection(), &t);
        // A Firebird generator works outside transactions: two workstations do not get the same
        // ID, and an order that is rolled back leaves a gap. RDB$DATABASE serves as a table with
        // exactly one row.
        g.setSql(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(QLatin1String(generator)));
        g.execute();
        const int id = g.fields(0).asInteger();
        const QDateTime jetzt = QDateTime::currentDateTime();
        setze("ID", id);
        setze("LOCATION", DataModuleMain->LocationNummer());
        setze("INSERTUSER", AktuelleBenutzerID);
        setze("EDITUSER", AktuelleBenutzerID);
        setze("INSERTDATE", jetzt);
        setze("EDITDATE", jetzt);
        QStringList spalten;
        for (const auto& e : werte_)
            spalten << e.first;
        fb::Statement q(t.connection(), &t);
        // The same joined names serve as columns and as parameters: ARTNO and ID become "(ARTNO,
        // ID) values (:ARTNO, :ID)".
        q.setSql(QStringLiteral("insert into %1 (%2) values (:%3)")
                     .arg(QLatin1String(tabelle), spalten.join(u", "), spalten.join(u", :")));
        for (const auto& [s, w] : werte_)
            q.paramByName(s).setValue(w);
        q.execute();
        // Emptied after a successful insert, so the object could take the next row without
        // carrying old columns over.
        werte_.clear();
        return id;
    }

private:
    std::map<QString, QVariant> werte_;
};

// a text value of a row for a text column: the empty text stays empty (never null)
QVariant textWert(const TImportZeile& z, const QString& feld)
{
    return QVariant(text(z, feld));
}

// a value only when the row holds one (else the column stays null)
void wennDa(ExtZeile& e, const char* spalte, const TImportZeile& z, const QString& feld)
{
    const QVariant v = z.value(feld);
    if (v.isValid() && !v.isNull())
        e.setze(spalte, v);
}

} // namespace

// Writes the buyer of an order with the delivery and invoice address and the bank details as one
// row, and returns its ID, which the order row stores in EXT_CUSTID. It works in the transaction
// in use and does not end it.
int TDataModuleWebShop::kundeSchreiben(const TImportZeile& z)
{
    ExtZeile k;
    // 0 when the shop sent no customer number.
    k.setze("CUSTNO", ganz(z, QStringLiteral("Kundennummer")));
    if (GruppeAn(QStringLiteral("KundennummerWebshop")))
        wennDa(k, "WS_CUSTNO", z, QStringLiteral("KundennummerWebshop"));
    // an address (customer, delivery or invoice) by the private/firm rule
    auto adresse
        = [&](const QString& vorsilbeSpalte, const QString& firma, const QString& zusatz, const QString& pers) {
              const QString p = vorsilbeSpalte;
              // With neither a firm name nor an addition the address is a private one, and the
              // person takes the name columns. Otherwise the firm takes them and the person
              // becomes the contact. "Meyer" alone goes to NAME1; with the firm "Muster GmbH" that
              // name goes to NAME1 and "Meyer" to CONTNAME1.
              if (text(z, firma).isEmpty() && text(z, zusatz).isEmpty()) {
                  k.setze(p + QStringLiteral("NAME1"), textWert(z, pers + QStringLiteral("Nachname")));
                  k.setze(p + QStringLiteral("NAME2"), textWert(z, pers + QStringLiteral("Vorname")));
                  k.setze(p + QStringLiteral("ADDRESS"), textWert(z, pers + QStringLiteral("Anrede")));
                  k.setze(p + QStringLiteral("TITLE"), textWert(z, pers + QStringLiteral("Titel")));
                  return 1;
              }
              k.setze(p + QStringLiteral("NAME1"), textWert(z, firma));
              k.setze(p + QStringLiteral("NAME3"), textWert(z, zusatz));
              const QString kontakt = p.isEmpty() ? QStringLiteral("CONT") : p + QStringLiteral("CONT");
              // The contact columns take less than the import fields: a surname of up to 50
              // characters is cut to 30 here, a first name to 20.
              k.setze(kontakt + QStringLiteral("ADDR"), text(z, pers + QStringLiteral("Anrede")).left(30));
              k.setze(kontakt + QStringLiteral("TITLE"), text(z, pers + QStringLiteral("Titel")).left(30));
              k.setze(kontakt + QStringLiteral("NAME1"), text(z, pers + QStringLiteral("Nachname")).left(30));
              k.setze(kontakt + QStringLiteral("NAME2"), text(z, pers + QStringLiteral("Vorname")).left(20));
              return 0;
          };
    // The result of the address rule is the kind of customer: 1 for a private person, 0 for a
    // firm. The calls for the delivery and invoice address ignore it.
    k.setze("CUSTKIND",
        adresse(QString(), QStringLiteral("Firmenname"), QStringLiteral("Firmenzusatzname"), QStringLiteral("Person")));
    k.setze("STREET", textWert(z, QStringLiteral("Strasse")));
    // COUNTRY takes the code and not the country's name, which is why BeforePost works to fill the
    // code.
    k.setze("COUNTRY", textWert(z, QStringLiteral("LaenderCode")));
    k.setze("ZIPCODE", textWert(z, QStringLiteral("Postleitzahl")));
    k.setze("CITY", textWert(z, QStringLiteral("Ort")));
    k.setze("PHONE1", textWert(z, QStringLiteral("Telefon")));
    k.setze("FAX", textWert(z, QStringLiteral("Fax")));
    k.setze("EMAIL", textWert(z, QStringLiteral("Email")));
    // The second value is the column prefix: the street of the delivery address goes to DELSTREET,
    // the surname of its contact to DELCONTNAME1.
    const std::pair<QString, QString> abweichend[] = {
        { QStringLiteral("abweichendLieferung"), QStringLiteral("DEL") },
        { QStringLiteral("abweichendRechnung"), QStringLiteral("INV") },
    };
    for (const auto& [art, spalte] : abweichend) {
        if (!GruppeAn(art))
            continue;
        // An address without a firm name and without a surname counts as not given. Its columns
        // stay null even when a street or a city was sent.
        if (text(z, art + QStringLiteral("Firmenname")).isEmpty()
            && text(z, art + QStringLiteral("PersNachname")).isEmpty())
            continue;
        adresse(spalte, art + QStringLiteral("Firmenname"), art + QStringLiteral("Firmenzusatz"),
            art + QStringLiteral("Pers"));
        k.setze(spalte + QStringLiteral("STREET"), textWert(z, art + QStringLiteral("Strasse")));
        k.setze(spalte + QStringLiteral("COUNTRY"), textWert(z, art + QStringLiteral("LaenderCode")));
        k.setze(spalte + QStringLiteral("ZIPCODE"), textWert(z, art + QStringLiteral("Postleitzahl")));
        k.setze(spalte + QStringLiteral("CITY"), textWert(z, art + QStringLiteral("Ort")));
        k.setze(spalte + QStringLiteral("PHONE"), textWert(z, art + QStringLiteral("Telefon")));
        k.setze(spalte + QStringLiteral("FAX"), textWert(z, art + QStringLiteral("Fax")));
        k.setze(spalte + QStringLiteral("EMAIL"), textWert(z, art + QStringLiteral("Email")));
    }
    k.setze("BANK_OWNER", textWert(z, QStringLiteral("BankkontoInhaber")));
    k.setze("BANK_ACCNO", textWert(z, QStringLiteral("Bankkontonummer")));
    k.setze("BANKNAME", textWert(z, QStringLiteral("BankkontoBankName")));
    k.setze("BANKCODE", textWert(z, QStringLiteral("BankkontoBLZ")));
    k.setze("VATFREE", 0);
    k.setze("BANK_DEBITONCE", 0);
    if (GruppeAn(QStringLiteral("ZusatzfelderKunde")))
        for (int i = 1; i <= 5; ++i)
            k.setze(QStringLiteral("INDIVIDUAL%1").arg(i), textWert(z, QStringLiteral("ZusatzfeldKunde%1").arg(i)));
    k.setze("VATID", textWert(z, QStringLiteral("UmsatzsteuerIdentnummer")));
    k.setze("WS_PURCHASEID", ganz(z, QStringLiteral("BestellnummerShop")));
    return k.einfuegen(*t_, "EXT_CUSTOMERS", "EXT_CUST_PRIMARYKEY");
}

// Writes one order from the rows von up to, but not including, bis. Order and buyer come from the
// first row, and each row gives one position. The buyer is inserted before the order and the order
// before its positions, since each needs the ID of the one before. Nothing is committed here; an
// exception leaves the undoing of the whole order to the caller.
void TDataModuleWebShop::bestellungSchreiben(const std::vector<TImportZeile>& zeilen, size_t von, size_t bis)
{
    const TImportZeile& kopf = zeilen[von];
    const int nummer = ganz(kopf, QStringLiteral("BestellnummerShop"));
    ExtZeile o;
    o.setze("WS_PURCHASEID", nummer);
    // An absent date, or one in a year up to 1899, is replaced by today at midnight; the empty
    // time makes QDateTime take the start of the day.
    const QDateTime datum = kopf.value(QStringLiteral("Bestelldatum")).toDateTime();
    o.setze(
        "PURCHASE_DATE", datum.isValid() && datum.date().year() > 1899 ? datum : QDateTime(QDate::currentDate(), {}));
    if (GruppeAn(QStringLiteral("WunschLieferdatum")))
        wennDa(o, "DELADVICEDATE", kopf, QStringLiteral("WunschLieferdatum"));
    if (GruppeAn(QStringLiteral("Lieferart")))
        o.setze("DELCONDITION", textWert(kopf, QStringLiteral("Lieferart")));
    if (GruppeAn(QStringLiteral("Zahlungsart")))
        o.setze("PAYCONDITION", textWert(kopf, QStringLiteral("Zahlungsart")));
    if (GruppeAn(QStringLiteral("ZusatzfelderBestellung")))
        for (int i = 1; i <= 5; ++i)
            o.setze(
                QStringLiteral("INDIVIDUAL%1").arg(i), textWert(kopf, QStringLiteral("ZusatzfeldBestellung%1").arg(i)));
    if (GruppeAn(QStringLiteral("AnmerkungenBestellung")))
        o.setze("CUSTNOTES", textWert(kopf, QStringLiteral("AnmerkungenBestellung")));
    // A total of 0 is read as not sent, and the column stays null.
    if (GruppeAn(QStringLiteral("BestellSummen")) && zahl(kopf, QStringLiteral("BestellwertBrutto")) != 0)
        o.setze("TOTALGROSS", betrag(kopf, QStringLiteral("BestellwertBrutto")).rounded().toDouble());
    // freight and surcharges: net as given, or gross brought to net at the given or full rate
    auto kosten = [&](const QString& gruppe, const QString& netto, const QString& brutto, const QString& prozent,
                      const QString& spalteNetto, const QString& spalteProzent) {
        if (!GruppeAn(gruppe))
            return;
        // An absent percentage reads as 0 and takes the full rate.
        const double p = zahl(kopf, prozent) != 0 ? zahl(kopf, prozent) : vollerSteuersatz_;
        // The net amount wins when both are sent, and the gross one is then not looked at. With
        // neither, both columns stay null.
        if (zahl(kopf, netto) != 0) {
            o.setze(spalteNetto, betrag(kopf, netto).rounded().toDouble());
            o.setze(spalteProzent, p);
        } else if (zahl(kopf, brutto) != 0) {
            o.setze(spalteProzent, p);
            // A gross freight of 11.90 at 19 percent is stored as 10.00 net, with 19 beside it in
            // the percentage column.
            o.setze(spalteNetto, betrag(kopf, brutto).netOfGross(rtl::Money::fromDouble(p)).rounded().toDouble());
        }
    };
    kosten(QStringLiteral("Fracht"), QStringLiteral("FrachtkostenNetto"), QStringLiteral("FrachtkostenBrutto"),
        QStringLiteral("FrachtkostenMwStProzent"), QStringLiteral("SHIPPING_NET"), QStringLiteral("SHIPPING_VATPERC"));
    for (int i = 1; i <= 3; ++i)
        kosten(QStringLiteral("Zuschlaege%1").arg(i), QStringLiteral("ZuschlagkostenNetto%1").arg(i),
            QStringLiteral("ZuschlagkostenBrutto%1").arg(i), QStringLiteral("ZuschlagkostenMwStProzent%1").arg(i),
            QStringLiteral("ADDCHARGE_NET%1").arg(i), QStringLiteral("ADDCHARGE_VATPERC%1").arg(i));
    const int kundennummer = ganz(kopf, QStringLiteral("Kundennummer"));
    // Three ways to name the buyer. Without the group "Kunde" the names were already filtered out,
    // and BestellungPruefen has turned away a number below 1. With the group on, a number without
    // firm name and surname is stored as it is. In the remaining case the sent address gets a
    // customer row of its own, which also carries the number.
    if (!GruppeAn(QStringLiteral("Kunde"))) {
        o.setze("CUSTNO", kundennummer);
    } else if (kundennummer > 0 && text(kopf, QStringLiteral("Firmenname")).isEmpty()
        && text(kopf, QStringLiteral("PersonNachname")).isEmpty()) {
        o.setze("CUSTNO", kundennummer);
    } else {
        o.setze("EXT_CUSTID", kundeSchreiben(kopf));
    }
    const int bestellung = o.einfuegen(*t_, "EXT_ORDERS", "EXT_ORDERS_PRIMARYKEY");

    // Counts the lines of this order from 1, whatever the rows' IDs are.
    int zaehler = 1;
    for (size_t i = von; i < bis; ++i, ++zaehler) {
        const TImportZeile& z = zeilen[i];
        ExtZeile p;
        p.setze("EXT_ORDERSID", bestellung);
        if (GruppeAn(QStringLiteral("ArtikelnummerShop")))
            p.setze("WS_ARTICLENO", textWert(z, QStringLiteral("ArtikelnummerShop")));
        p.setze("ARTNO", textWert(z, QStringLiteral("Artikelnummer")));
        wennDa(p, "AMOUNT", z, QStringLiteral("Menge"));
        if (GruppeAn(QStringLiteral("abweichendeArtikeldaten"))) {
            // These columns stay null when the shop sent nothing, so a price of 0 that was sent
            // can still be told from an absent one.
            wennDa(p, "PRICENET", z, QStringLiteral("abweichenderEinzelpreisNetto"));
            wennDa(p, "PRICEGROSS", z, QStringLiteral("abweichenderEinzelpreisBrutto"));
            wennDa(p, "VAT_PERC", z, QStringLiteral("abweichendeMwStProzent"));
            wennDa(p, "ARTDESCRIPTION", z, QStringLiteral("abweichenderArtikeltext"));
        }
        if (GruppeAn(QStringLiteral("ZusatzfelderPosition")))
            for (int n = 1; n <= 5; ++n)
                p.setze(
                    QStringLiteral("INDIVIDUAL%1").arg(n), textWert(z, QStringLiteral("ZusatzfeldPosition%1").arg(n)));
        if (GruppeAn(QStringLiteral("Rabatt")))
            wennDa(p, "DISCOUNTPERC", z, QStringLiteral("RabattProzent"));
        const int posno = ganz(z, QStringLiteral("Positionsnummer"));
        // A position number from the shop is taken when it is at least 1. Otherwise the line gets
        // its place in the order, so the third row without a number becomes position 3.
        p.setze("POSNO", posno >= 1 ? posno : zaehler);
        p.einfuegen(*t_, "EXT_ORDERS_POSITIONS", "EXT_ORDPOS_PRIMARYKEY");
        // One step per row. The display was opened with the number of rows, so the branches that
        // skip an order advance it by that order's rows too.
        uFO_Statusanzeige01::Aktualisieren();
    }
}

// Collects the reasons against an order without writing anything; an empty list means it can be
// written. It gathers every reason it finds and does not stop at the first, so the user sees them
// in one message. Characters in the fields of order and buyer are tested in the first row only,
// since the writer takes them from there, while the line fields are tested in each row.
QStringList TDataModuleWebShop::BestellungPruefen(const std::vector<TImportZeile>& zeilen, size_t von, size_t bis)
{
    QStringList gruende;
    // two orders of one number: the rows disagree on a field of the order or its buyer
    std::map<QString, QString> kopfWerte;
    for (size_t i = von; i < bis; ++i)
        for (auto it = zeilen[i].cbegin(); it != zeilen[i].cend(); ++it) {
            // Compared as trimmed text. Blank values do not count, so a shop may send the buyer in
            // the first row and leave the fields empty in the others.
            const QString wert = it.value().toString().trimmed();
            if (positionsFeld(it.key()) || wert.isEmpty())
                continue;
            // try_emplace keeps the first value seen of a field and reports whether it was new; a
            // later row is compared with that value.
            const auto [bekannt, neu] = kopfWerte.try_emplace(it.key(), wert);
            if (!neu && bekannt->second != wert) {
                gruende << QStringLiteral("Die Bestellnummer steht in der Datei für mehrere Bestellungen (%1: \"%2\" "
                                          "und \"%3\").")
                               .arg(it.key(), bekannt->second, wert);
                // The differing value becomes the new reference, so the values Meyer, Schulz,
                // Schulz give one reason and not two.
                bekannt->second = wert;
            }
        }
    const TImportZeile& kopf = zeilen[von];
    // One of the three is enough. This is what lets the writer store a bare customer number
    // without asking again whether it is above 0.
    if (ganz(kopf, QStringLiteral("Kundennummer")) < 1 && text(kopf, QStringLiteral("Firmenname")).trimmed().isEmpty()
        && text(kopf, QStringLiteral("PersonNachname")).trimmed().isEmpty())
        gruende << QStringLiteral("Die Bestellung nennt keinen Käufer (Kundennummer, Firmenname oder Nachname).");
    for (size_t i = von; i < bis; ++i) {
        const TImportZeile& z = zeilen[i];
        // The place of the row within the order, from 1, and not the position number the shop
        // sent.
        const int position = static_cast<int>(i - von) + 1;
        // A quantity that could not be read has no valid value, reads as 0 and is caught here
        // together with 0 and negative ones.
        if (!z.contains(QStringLiteral("Menge")) || zahl(z, QStringLiteral("Menge")) <= 0)
            gruende << QStringLiteral("Position %1 hat keine Menge.").arg(position);
        if (text(z, QStringLiteral("Artikelnummer")).trimmed().isEmpty()
            && text(z, QStringLiteral("ArtikelnummerShop")).trimmed().isEmpty())
            gruende << QStringLiteral("Position %1 nennt keinen Artikel.").arg(position);
        // the database keeps Windows-1252: a letter outside it would be lost
        for (auto it = z.cbegin(); it != z.cend(); ++it)
            if (it.value().typeId() == QMetaType::QString && !rtl::fitsCp1252(it.value().toString())
                && (i == von || positionsFeld(it.key())))
                gruende << QStringLiteral("%1 \"%2\" enthält Zeichen, die nicht gespeichert werden können.")
                               .arg(it.key(), it.value().toString());
    }
    // Two lines with the same unusable text in the same field would otherwise name the reason
    // twice.
    gruende.removeDuplicates();
    return gruende;
}

// Takes the lock on the option row before the duplicate test. Without it two workstations could
// both count 0 for the same order and both write it. In a caller's transaction the second and
// later orders find the lock still held and return at once.
void TDataModuleWebShop::sperren()
{
    if (sperre_ && sperre_->sperre.gesperrt())
        return;
    // Shared ownership: the callbacks below keep a copy, so the lock lives on when the module is
    // destroyed before the caller ends its transaction.
    auto s = std::make_shared<Sperre>(t_->connection());
    s->sperre.sperren({ kOptionSperre });
    // Stored only after the lock was taken; if taking it throws, the member keeps its former
    // value.
    sperre_ = s;
    // With the module's own transaction the processing loop releases the lock after each order, so
    // no callbacks are needed.
    if (EigeneTransaktion())
        return;
    // a caller's transaction: the lock lives until the caller's unit of work ends
    auto weiterCommit = std::move(t_->afterCommit);
    // Chained and not replaced: a callback the caller had set before still runs, after the lock
    // has been released.
    t_->afterCommit = [weiterCommit, s](fb::Transaction& tr) {
        s->sperre.freigeben();
        if (weiterCommit)
            weiterCommit(tr);
    };
    auto weiterRollback = std::move(t_->afterRollback);
    t_->afterRollback = [weiterRollback, s](fb::Transaction& tr) {
        s->sperre.freigeben();
        if (weiterRollback)
            weiterRollback(tr);
    };
}

// Tells whether an order number is already stored, and has to run while the lock is held. It
// counts twice because neither view is enough: the unit of work does not see what another
// workstation committed after it started, and the read-committed view does not see orders this
// unit of work has written but not yet committed.
bool TDataModuleWebShop::bereitsVorhanden(int bestellnummer)
{
    auto zaehlen = [bestellnummer](fb::Transaction& t) {
        fb::Statement q(t.connection(), &t);
        q.setSql(QStringLiteral("SELECT COUNT(ID) FROM EXT_ORDERS WHERE WS_PURCHASEID=:WS_PURCHASEID"));
        q.paramByName(QStringLiteral("WS_PURCHASEID")).setInteger(bestellnummer);
        q.execute();
        const int n = q.hasRow() ? q.fields(0).asInteger() : 0;
        return n;
    };
    // the rows of this unit of work and the rows other workstations committed before the lock
    fb::Transaction committed(t_->connection());
    committed.setIsolation(fb::Isolation::ReadCommitted);
    committed.setReadOnly(true);
    const int gesehen = zaehlen(committed);
    committed.commit();
    return gesehen > 0 || zaehlen(*t_) > 0;
}

// Writes the orders of the memory table and returns how many were new; vorhanden counts those
// already stored, Abgelehnt those turned away by the check. Each order is a unit of its own, so a
// failing one is reported and the next ones are still tried. -1 comes from an exception outside a
// single order, such as while reading the option.
int TDataModuleWebShop::SQLMemTableImportKomplettVerarbeiten(int& vorhanden)
{
    vorhanden = 0;
    Abgelehnt = 0;
    int geschrieben = 0;
    try {
        BestellKoepfe.clear();
        // the option row keeps the rate with a decimal comma ("19,00")
        vollerSteuersatz_
            = rtl::StrToFloatStored(DataModuleMain->HoleOptionsWert(kOptionVollerSteuersatz).trimmed()).value_or(0);
        // the rows grouped by order number, in their order within each order
        std::vector<TImportZeile> zeilen = SQLMemTableImportKomplett.zeilen();
        // Sorts a copy, so the memory table keeps its order. The sort has to be stable: the first
        // row of an order supplies its head, and the place of a row may become its position
        // number. Rows of the orders 12, 11, 12 become 11, 12, 12 with the two rows of 12 in their
        // former order.
        std::stable_sort(zeilen.begin(), zeilen.end(), [](const TImportZeile& a, const TImportZeile& b) {
            return ganz(a, QStringLiteral("BestellnummerShop")) < ganz(b, QStringLiteral("BestellnummerShop"));
        });
        uFO_Statusanzeige01::Anzeigen(static_cast<int>(zeilen.size()),
            QStringLiteral("Bestellungen werden geschrieben...\nBitte einen Moment Geduld..."), false);
        size_t i = 0;
        while (i < zeilen.size()) {
            const int nummer = ganz(zeilen[i], QStringLiteral("BestellnummerShop"));
            size_t bis = i;
            // Finds the end of the run of rows with this number; bis points one behind the last of
            // them.
            while (bis < zeilen.size() && ganz(zeilen[bis], QStringLiteral("BestellnummerShop")) == nummer)
                ++bis;
            // an order the program cannot take as the shop sold it is named and left out
            if (const QStringList gruende = BestellungPruefen(zeilen, i, bis); !gruende.isEmpty()) {
                for (size_t n = i; n < bis; ++n)
                    uFO_Statusanzeige01::Aktualisieren();
                ++Abgelehnt;
                meldung(QStringLiteral("Die Bestellnummer %1 wurde nicht übernommen:\r\n").arg(nummer)
                        + gruende.join(QStringLiteral("\r\n")),
                    ui::Icon::Warning);
                i = bis;
                continue;
            }
            const QString sicherung = QStringLiteral("WEBSHOP_BESTELLUNG");
            // The two flags tell the exception handler what to undo: gesichert that a savepoint
            // exists in the caller's transaction, festgeschrieben that the order is already
            // finished.
            bool gesichert = false;
            bool festgeschrieben = false;
            try {
                // Ends a transaction of the module that is still open, for example from a lookup,
                // so this order starts from a fresh view of the database.
                if (EigeneTransaktion() && t_->started())
                    t_->commit();
                // Inside the inner try, so a failure to get the lock is reported for this order
                // and does not end the whole run.
                sperren();
                if (!EigeneTransaktion()) {
                    // In a caller's transaction a failing order goes back to this point, and what
                    // the caller or earlier orders wrote stays.
                    t_->savepoint(sicherung);
                    gesichert = true;
                }
                // A stored order is left as it is. Nothing was written, so the commit or the
                // release just ends the unit of work.
                if (bereitsVorhanden(nummer)) {
                    for (size_t n = i; n < bis; ++n)
                        uFO_Statusanzeige01::Aktualisieren();
                    ++vorhanden;
                    if (gesichert)
                        t_->releaseSavepoint(sicherung);
                    else
                        t_->commit();
                } else {
                    bestellungSchreiben(zeilen, i, bis);
                    if (gesichert)
                        t_->releaseSavepoint(sicherung);
                    else
                        t_->commit();
                    // Set before BestellungImportiert is called: an exception from there is
                    // reported, but the order is already committed or its savepoint released, and
                    // the handler must not try to undo it. It also stays counted as written.
                    festgeschrieben = true;
                    BestellKoepfe.push_back(nummer);
                    ++geschrieben;
                    BestellungImportiert(nummer);
                }
            } catch (const std::exception& e) {
                meldung(QStringLiteral("Beim Speichern der Bestellnummer ") + QString::number(nummer)
                        + QStringLiteral(" ist ein Fehler aufgetreten!\r\nMeldung: ") + ausnahme(e),
                    ui::Icon::Error, StandardmeldungenAnwendungsname());
                if (!festgeschrieben) {
                    try {
                        if (gesichert)
                            t_->rollbackTo(sicherung);
                        else if (t_->started())
                            t_->rollback();
                    } catch (const std::exception&) {
                        // the attachment is gone; the server dropped the unit of work
                    }
                }
            }
            // The own unit of work has ended by now, with a commit or a rollback, so other
            // workstations may go on. In a caller's transaction the lock stays until the callbacks
            // set in sperren release it.
            if (EigeneTransaktion() && sperre_)
                sperre_->sperre.freigeben();
            // the rest of a failed order is skipped, so the loop always moves on
            i = bis;
        }
        return geschrieben;
    } catch (const std::exception& e) {
        fehlerMeldung(ausnahme(e));
        return -1;
    }
}

// --- lookups of the order processing ---------------------------------------------------------

int TDataModuleWebShop::nachschlagen(
    const QString& sql, const QString& param, const QVariant& wert, int spalte, int keiner)
{
    // Common body of the lookups below. It takes the first row found; no row or a null column
    // gives keiner. A database error gives -1 without a message, so callers have to check the
    // result. It runs in the transaction in use and so also sees rows this unit of work has not
    // committed yet.
    try {
        fb::Statement q(t_->connection(), t_);
        q.setSql(sql);
        q.paramByName(param).setValue(wert);
        q.execute();
        if (!q.hasRow() || q.fields(spalte).isNull())
            return keiner;
        return q.fields(spalte).asInteger();
    } catch (const std::exception&) {
        return -1;
    }
}

// -1000 for an unknown article number, -1 after a failure, so a caller can tell a wrong number
// from a database error.
int TDataModuleWebShop::HoleArtIDVonArtikelnummer(const QString& artikelnummer)
{
    return nachschlagen(QStringLiteral("SELECT ID FROM BAS_ARTICLES WHERE ARTNO=:ARTNR"), QStringLiteral("ARTNR"),
        artikelnummer, 0, -1000);
}

// Like HoleArtIDVonArtikelnummer, but by the number the shop uses for the article, with the same
// results for unknown and failed.
int TDataModuleWebShop::HoleArtIDVonWSArtikelNO(const QString& wsArtikelnummer)
{
    return nachschlagen(QStringLiteral("SELECT ID FROM BAS_ARTICLES WHERE WS_ARTICLENO=:WS_ARTICLENO"),
        QStringLiteral("WS_ARTICLENO"), wsArtikelnummer, 0, -1000);
}

// Reads the second column of the query. An unknown ID and a failure both give -1 here and cannot
// be told apart.
int TDataModuleWebShop::HoleKundennummerVonKundenID(int kundenID)
{
    return nachschlagen(QStringLiteral("SELECT ID, CUSTNO FROM BAS_CUSTOMERS WHERE ID=:CUSTID"),
        QStringLiteral("CUSTID"), kundenID, 1, -1);
}

// 0 for an unknown customer number, -1 after a failure; a found customer gives its ID.
int TDataModuleWebShop::HoleKundenIDVonKundennummer(int kundennummer)
{
    return nachschlagen(QStringLiteral("SELECT ID FROM BAS_CUSTOMERS WHERE CUSTNO=:CUSTNO"), QStringLiteral("CUSTNO"),
        kundennummer, 0, 0);
}

int TDataModuleWebShop::HoleKundenIDVonWebshopKundennummer(int wsKundennummer)
{
    return nachschlagen(QStringLiteral("SELECT ID FROM BAS_CUSTOMERS WHERE WS_CUSTNO=:WS_CUSTNO"),
        QStringLiteral("WS_CUSTNO"), wsKundennummer, 0, 0);
}

// --- roads -----------------------------------------------------------------------------------

QString WebShopImportOrdner()
{
    // Ends with a slash, because callers append the file name directly.
    return QDir(ProgrammOrdner()).filePath(QStringLiteral("WebShop/ImportFiles")) + u'/';
}

// Common end of a failed import routine: shows the message, rolls back the module's own
// transaction and returns -1, so a catch block can return the result directly. A caller's
// transaction stays open, because the caller has to decide about its other work.
int WebShopImportFehlgeschlagen(TDataModuleWebShop& dm, const QString& routine, const std::exception& e)
{
    MeldungAnzeigen(QStringLiteral("In der Funktion uDataModuleWebShop.") + routine
        + QStringLiteral(" ist ein Fehler aufgetreten!\r\nMeldung: ") + QString::fromUtf8(e.what()));
    try {
        if (dm.EigeneTransaktion() && dm.IB_TransactionWebShop.started())
            dm.IB_TransactionWebShop.rollback();
    } catch (const std::exception&) {
        // the attachment is gone; the server dropped the unit of work
    }
    return -1;
}

// How many days downloaded answers are kept. An entry that is absent, not a number, or below 1
// gives 90, so "30" means 30 days while "0" and "abc" both mean 90.
int WebShopAntwortenAufbewahrenTage()
{
    bool ok = false;
    const int tage = rtl::IniFile::read(ProgrammEinstellungsDatei(), QStringLiteral("WEBSHOP"),
        QStringLiteral("ANTWORTEN_AUFBEWAHREN_TAGE"), QStringLiteral("90"))
                         .trimmed()
                         .toInt(&ok);
    return ok && tage > 0 ? tage : 90;
}

// Deletes answers older than the given days and returns how many went. Only names of fourteen
// digits with the ending .xml qualify, the pattern under which the import stores its downloads, so
// other files in the folder stay. The age is taken from the last change and not from the name. A
// file that cannot be deleted is not counted and comes up again at the next import.
int WebShopAlteAntwortenLoeschen(int tage, const QDateTime& jetzt)
{
    static const QRegularExpression name(QStringLiteral("^\\d{14}\\.xml$"));
    QDir ordner(WebShopImportOrdner());
    int geloescht = 0;
    const QDateTime grenze = jetzt.addDays(-tage);
    for (const QFileInfo& fi : ordner.entryInfoList(QDir::Files)) {
        if (name.match(fi.fileName()).hasMatch() && fi.lastModified() < grenze && QFile::remove(fi.filePath()))
            ++geloescht;
    }
    return geloescht;
}

namespace {

// Says nothing when both counts are 0: orders turned away or failed have shown their own messages
// by then.
void ergebnisZeigen(int geschrieben, int vorhanden)
{
    if (geschrieben > 0 && vorhanden > 0)
        meldung(QStringLiteral("Es wurden %1 Bestellungen importiert - %2 Bestellungen sind bereits in dieser "
                               "Datenbank vorhanden.")
                    .arg(geschrieben)
                    .arg(vorhanden));
    else if (geschrieben > 0)
        meldung(QStringLiteral("Es wurden %1 Bestellungen importiert.").arg(geschrieben));
    else if (vorhanden > 0)
        meldung(QStringLiteral("Es wurden keine Bestellungen importiert - alle %1 Bestellungen sind bereits in "
                               "dieser Datenbank vorhanden.")
                    .arg(vorhanden));
}

} // namespace

// Last step of an import: processes the collected rows, shows the result, empties the memory table
// and ends the own transaction. Returns the number of new orders, -2 when nothing new was written
// (no rows, or the orders were already stored, turned away or failed), and -1 when the processing
// itself broke off.
int WebShopImportAbschliessen(TDataModuleWebShop& dm, bool quittieren)
{
    int geschrieben = 0;
    int vorhanden = 0;
    if (!dm.SQLMemTableImportKomplett.leer()) {
        // Set for the duration of this run only and taken back afterwards, so a later run does not
        // inherit it.
        dm.Quittieren = quittieren;
        geschrieben = dm.SQLMemTableImportKomplettVerarbeiten(vorhanden);
        dm.Quittieren = false;
    }
    uFO_Statusanzeige01::Schliessen();
    int ergebnis = -1;
    if (geschrieben >= 0) {
        ergebnisZeigen(geschrieben, vorhanden);
        ergebnis = geschrieben > 0 ? geschrieben : -2;
    }
    dm.SQLMemTableImportKomplett.leeren();
    // With the own transaction each order was already committed on its own; this ends what may
    // have been opened since the last one. A caller's transaction is left open.
    if (dm.EigeneTransaktion() && dm.IB_TransactionWebShop.started()) {
        if (ergebnis > 0)
            dm.IB_TransactionWebShop.commit();
        else
            dm.IB_TransactionWebShop.rollback();
    }
    return ergebnis;
}

// The whole import through the shop connection: check the configuration file, load the settings,
// download the answer to a file, read it into the memory table, finish. Returns what
// WebShopImportAbschliessen gives, -1 when an earlier step fails, and 0 when the module could not
// be created.
int WebShopBestellungenImportierenShopanbindung(fb::Transaction* transaktion, bool alleBestellungen)
{
    Q_UNUSED(alleBestellungen);
    const ui::WaitCursor sanduhr;
    // Owned here, so each way out destroys the module, and its destructor rolls back an own
    // transaction that is still open.
    std::unique_ptr<TDataModuleWebShop> dm;
    try {
        dm = std::make_unique<TDataModuleWebShop>();
    } catch (const std::exception& e) {
        MeldungAnzeigen(QStringLiteral("Fehler beim Erzeugen von DataModuleWebShop!\r\nMeldung: ") + ausnahme(e));
        return 0;
    }
    int ergebnis = -1;
    try {
        // Before anything touches the database; null keeps the module on its own transaction.
        dm->TransaktionSetzen(transaktion);
        if (!QFileInfo::exists(dm->Zuordnungsdatei)) {
            MeldungAnzeigen(
                QStringLiteral("Die Konfigurationsdateien der Webshop-Anbindung konnten nicht gefunden werden!"));
            return -1;
        }
        TWebshop einstellungen;
        einstellungen.HoleFeldGruppen();
        dm->ShopAdresse = einstellungen.WebshopOrdnerURL;
        // Runs before the download, so the folder is thinned out even when the shop does not
        // answer.
        WebShopAlteAntwortenLoeschen(WebShopAntwortenAufbewahrenTage());
        // The name is the time to the second in fourteen digits. WebShopAlteAntwortenLoeschen
        // recognises the files by exactly this form; with another format they would stay in the
        // folder for good.
        const QString datei
            = WebShopImportOrdner() + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + ".xml";
        if (dm->SpeichereDatenVonURLinDatei(dm->ShopAdresse, datei) < 1) {
            meldung(QStringLiteral("Es konnten keine Daten vom Webshop geholt werden."), ui::Icon::Error);
            return -1;
        }
        // Has to come before the file is read, because the memory table filters the fields while
        // rows are appended.
        dm->AlleGruppenEinschalten();
        if (dm->XMLTabellenInMemTableSchreiben(datei) < 1) {
            meldung(QStringLiteral("Es konnten keine Daten vom Webshop übernommen werden."), ui::Icon::Error);
            return -1;
        }
        ergebnis = WebShopImportAbschliessen(*dm, true);
    } catch (const std::exception& e) {
        // The exception may have come while the status window was open, and no later step would
        // close it.
        uFO_Statusanzeige01::Schliessen();
        MeldungAnzeigen(QStringLiteral("In der Funktion uDataModuleWebShop.WebShopBestellungenImportierenShopanbindung "
                                       "ist ein Fehler aufgetreten!\r\nMeldung: ")
            + ausnahme(e));
        ergebnis = -1;
    }
    return ergebnis;
}
