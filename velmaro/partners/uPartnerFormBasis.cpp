/*
 * Carries the shared half of the customer and supplier dialogs: transaction, row lock, closing,
 * page building, contacts list, documents folder and function menu. Derived forms pass in their
 * queries, data sources and save callbacks, and art_ picks the wording and field group.
 * transaktionFestlegen has to run before a query or statement is made here, because these work on
 * transaktion(). Page changes run through the handler from seitenwechselVerbinden, which saves
 * before the documents page, and closing runs through schliessenEntscheiden, which saves or
 * discards. ordner_ and dokumenteGezeigt_ link the documents page to the browser service, and
 * kontakteDa_ with kontaktHinzugefuegt_ steers what the contacts allow.
 */
#include "velmaro/partners/uPartnerFormBasis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/partners/uPartnerFormHilfen.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <tuple>

namespace {

// Return or Enter on the contacts grid edits the focused contact
class KontaktTaste : public QObject
{
public:
    // The grid is the QObject parent, so the filter goes with it and the creator need not keep a
    // pointer.
    KontaktTaste(QWidget* raster, QAction* bearbeiten)
        : QObject(raster)
        , bearbeiten_(bearbeiten)
    {
        raster->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int taste = static_cast<QKeyEvent*>(e)->key();
        if (taste != Qt::Key_Return && taste != Qt::Key_Enter)
            return false;
        if (bearbeiten_->isEnabled())
            bearbeiten_->trigger();
        // The key counts as handled even while the action is disabled, so the grid does nothing of
        // its own with it.
        return true;
    }

private:
    QAction* bearbeiten_;
};

} // namespace

TPartnerFormBasis::TPartnerFormBasis(Art art, QWidget* parent)
    : ui::DialogBase(parent)
    , art_(art)
{
    // what the user changed decides whether closing without OK asks
    ui::ChangeWatch::of(*this);
}

TPartnerFormBasis::~TPartnerFormBasis()
{
    // The dialog can go while the documents page is still in front; if the browser was released
    // before, this call does nothing.
    dokumenteFreigeben();
}

// Read committed shows what others have committed meanwhile. Without lock waiting, a row held by
// another transaction gives an error at once instead of blocking the dialog. Since autocommit is
// off, changes last only once commitEigene has run.
std::unique_ptr<fb::Transaction> TPartnerFormBasis::eigeneTransaktionAnlegen()
{
    auto t = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
    t->setIsolation(fb::Isolation::ReadCommitted);
    t->setAutoCommit(false);
    t->setLockWait(false);
    return t;
}

// A caller's transaction takes precedence for the work, while eigene is remembered in either case.
// Both are plain pointers that are not owned here, so they have to live as long as the form uses
// them.
void TPartnerFormBasis::transaktionFestlegen(fb::Transaction* eigene, fb::Transaction* aufrufer)
{
    eigene_ = eigene;
    transaktion_ = aufrufer ? aufrufer : eigene;
}

void TPartnerFormBasis::commitEigene()
{
    // Only a running transaction of the form itself is ended here; work done in a caller's
    // transaction stays open for the caller to decide on.
    if (eigeneTransaktion() && eigene_->started())
        eigene_->commit();
}

void TPartnerFormBasis::rollbackEigene()
{
    if (eigeneTransaktion() && eigene_->started())
        eigene_->rollback();
}

// Turns a failed commit into a message and false, so callers need to handle only the lost
// connection as an exception.
bool TPartnerFormBasis::commitEigeneGemeldet()
{
    try {
        commitEigene();
    } catch (const std::exception& e) {
        // the save that committed asks whether to connect again and saves once more
        if (IstVerbindungsverlust(e))
            throw;
        FehlerZeigen(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TPartnerFormBasis::schliessenEntscheiden(
    fb::Query& q, bool& canClose, const std::function<bool(bool perOk)>& sichern)
{
    if (helpBalloon())
        helpBalloon()->balloon()->cancel();
    // OK counts for one attempt to close. The flags are cleared before the decision, so if the
    // save fails and the dialog stays open, a later close by other means is not taken for OK.
    const bool ok = ok_;
    ok_ = abbrechen_ = false;
    auto verwerfen = [&] {
        // -1000 is the result for discarded changes; kontaktBearbeitenMit tests for the same
        // value.
        Ergebnis = -1000;
        // The row leaves its edit state before the rollback, so no pending entry is left on a
        // transaction that has ended.
        if (q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert)
            q.cancel();
        rollbackEigene();
    };
    SchliessenEntscheiden(*this, ok, canClose, sichern, verwerfen);
}

void TPartnerFormBasis::datenquellenLeeren()
{
    // findChildren searches all levels, so sources nested in pages are detached too. This has to
    // happen before a data set they point to is destroyed.
    for (ui::DataSource* d : findChildren<ui::DataSource*>())
        d->clearDataSet();
}

bool TPartnerFormBasis::inBearbeitung(const fb::Query& q)
{
    const fb::DataSetState s = q.state();
    return s == fb::DataSetState::Edit || s == fb::DataSetState::Insert;
}

// Opens the row for editing and holds it until the transaction ends. A missing row throws with the
// text fehlt before the lock is tried; a failed lock leaves through the exception of execute, with
// q already open.
void TPartnerFormBasis::zeileOeffnenUndSperren(fb::Query& q, const QString& tabelle, int id, const char* fehlt)
{
    // A table name cannot be an SQL parameter, so it is joined into the text; the id is passed as
    // a parameter.
    q.setSql(QStringLiteral("select * from ") + tabelle + QStringLiteral(" where ID=:ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.open();
    if (q.isEmpty())
        throw std::runtime_error(fehlt);
    // the unchanged write takes the row lock for this transaction
    fb::Statement sperre(DataModuleMain->IB_ConnectionMain, &transaktion());
    sperre.setSql(QStringLiteral("update ") + tabelle + QStringLiteral(" set LOCATION = LOCATION where ID = :ID"));
    sperre.paramByName(QStringLiteral("ID")).setInteger(id);
    // a lock lost with the connection loses no entry: the row's post writes it again
    sperre.setLostWithoutHarm(true);
    sperre.execute();
}

// Makes the live query for the partner row in the transaction currently set. The caller owns it.
std::unique_ptr<fb::Query> TPartnerFormBasis::partnerAbfrage(const QString& generatorLink)
{
    auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &transaktion());
    q->setRequestLive(true);
    q->setGeneratorLinks({ generatorLink });
    // Each post passes through vorSpeichern of the form first. The lambda holds this, so the query
    // must not post after the form is gone.
    q->beforePost = [this](fb::Query& zeile) { vorSpeichern(zeile); };
    return q;
}

void TPartnerFormBasis::leereZeileOeffnen(fb::Query& q, const QString& tabelle)
{
    // No row is expected under this id, so the query opens empty but with all columns, ready for
    // an insert.
    q.setSql(QStringLiteral("select * from ") + tabelle + QStringLiteral(" where ID=-10000"));
    q.open();
}

void TPartnerFormBasis::kontaktAktionenFreigeben(fb::Query& kontakte)
{
    // An inactive query is not asked whether it is empty; it simply counts as having no contact.
    const bool da = kontakte.active() && !kontakte.isEmpty();
    ActionKontaktBearbeiten->setEnabled(da);
    ActionKontaktLoeschen->setEnabled(da);
}

// Returns the id of the deleted contact, or -1000 when no contact is focused or loeschen returned
// false.
int TPartnerFormBasis::kontaktGeloescht(fb::Query& kontakte, const std::function<bool(int id)>& loeschen)
{
    if (!kontakte.active() || kontakte.recNo() < 0)
        return -1000;
    // Read before loeschen runs, because afterwards the row may no longer be there to ask.
    const int id = kontakte.fieldByName(QStringLiteral("ID")).asInteger();
    return loeschen(id) ? id : -1000;
}

// An empty field name means the check found nothing, and true lets the caller go on. Otherwise the
// named field is reported on the form and false stops the save.
bool TPartnerFormBasis::feldPruefungMelden(const QString& feld)
{
    if (feld.isEmpty())
        return true;
    PartnerFormFeldMelden(*this, feld);
    return false;
}

// The folder follows from number and name, so this belongs after a change of either. ordner is the
// function that builds the path for the kind of partner.
void TPartnerFormBasis::dokumentenOrdnerAktualisierenMit(
    fb::Query& q, const QString& nummerSpalte, QString (*ordner)(const QString& nummer, const QString& name))
{
    dokumentenOrdnerSetzen(
        ordner(q.fieldByName(nummerSpalte).asString(), q.fieldByName(QStringLiteral("NAME1")).asString()));
}

void TPartnerFormBasis::kontakteZaehlenIn(const QString& tabelle, const QString& spalte, int id)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
    // The column name serves as the parameter name too: table T and column C give "from T where C
    // = :C", which is why the value is set through paramByName(spalte).
    s.setSql(QStringLiteral("select count(*) AnzahlDatensaetze from %1 where %2 = :%2").arg(tabelle, spalte));
    s.paramByName(spalte).setInteger(id);
    s.execute();
    kontakteDa_ = s.hasRow() && s.fields(0).asInteger() > 0;
    // Comes last, since the enabling depends on the flag just set.
    enablingAnpassen();
}

// Prepares the pages both dialogs have and returns true. individuell and dokumente are passed in
// because their page index differs by dialog; false tells the derived form that the page is its
// own to prepare.
bool TPartnerFormBasis::gemeinsameSeiteVorbereiten(int seite, int individuell, int dokumente)
{
    // kontakteDa_ is the state at the last count, so a contact added since then is taken into
    // account by the second flag.
    const bool kontakte = kontakteDa_ || kontaktHinzugefuegt_;
    if (seite == kSeiteAdresse) {
        LabelHauptansprechpartner->setEnabled(kontakte);
        DBLookupHauptansprechpartner->setEnabled(kontakte);
    } else if (seite == kSeiteAnsprechpartner) {
        ActionKontaktBearbeiten->setEnabled(kontakte);
        ActionKontaktLoeschen->setEnabled(kontakte);
    } else if (seite == individuell) {
        // the customers' fields are group 1, the suppliers' group 41
        PartnerFormIndividuelleFelder(LabelIndividuell, DBEditIndividuell, art_ == kKunde ? 1 : 41);
    } else if (seite == dokumente) {
        dokumenteSeiteVorbereiten();
    } else {
        return false;
    }
    return true;
}

void TPartnerFormBasis::EmailSenden(QLineEdit* feld)
{
    const QString adresse = feld->text().trimmed();
    if (!adresse.isEmpty())
        EmailAnAdresseSenden(adresse);
}

QWidget* TPartnerFormBasis::seiteAnlegen(ui::PageControl* seiten, const char* name, const char* titel)
{
    auto* s = new QWidget;
    s->setObjectName(QString::fromLatin1(name));
    seiten->addPage(s, QString::fromUtf8(titel));
    return s;
}

// Installs the handler for page changes. It captures this and keeps its own copy of speichern, so
// whatever speichern refers to has to live as long as the pages can change.
void TPartnerFormBasis::seitenwechselVerbinden(ui::PageControl* seiten, int dokumente, std::function<bool()> speichern)
{
    seiten->changing = [this, dokumente, speichern = std::move(speichern)](int von, int nach, bool& erlaubt) {
        if (helpBalloon())
            helpBalloon()->balloon()->cancel();
        // The browser is released before any save and before the next page is prepared, so it no
        // longer holds the folder when that may be renamed.
        if (von == dokumente)
            dokumenteFreigeben();
        // The documents page opens only after a successful save. If it fails, the change is
        // refused and the new page is not prepared, so the user stays where he was.
        if (nach == dokumente && !BeiVerbindungsverlustWiederholen(speichern)) {
            erlaubt = false;
            return;
        }
        SeiteVorbereiten(nach);
    };
}

void TPartnerFormBasis::kommunikationAufbauen(QWidget* seite, ui::DataSource* ds, const KommunikationsRaster& r)
{
    auto* komm = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxKommunikation"), QStringLiteral("Kommunikation"));
    komm->setGeometry(r.gruppe);
    // Each line names label, object name, column and the member that receives the control, so one
    // loop creates the fields and fills the members.
    const PartnerFormZeile zeilen[] = {
        { "Telefon 1:", "DBEditTelefon1", "PHONE1", &DBEditTelefon1 },
        { "Telefon 2:", "DBEditTelefon2", "PHONE2", &DBEditTelefon2 },
        { "Mobiltelefon:", "DBEditMobil", "MOBILE", &DBEditMobil },
        { "Fax:", "DBEditFax", "FAX", &DBEditFax },
        { "E-Mail:", "DBEditEmail", "EMAIL", &DBEditEmail },
        { "Homepage:", "DBEditHomepage", "WEBSITE", &DBEditHomepage },
    };
    int y = r.y;
    for (const auto& z : zeilen) {
        PartnerFormBeschriftung(komm, QString::fromUtf8(z.text), { 8, y, r.beschriftung, 22 });
        // The homepage field has its own builder; the others are plain bound fields.
        const QRect feld { r.feldX, y, r.feldBreite, 22 };
        *z.ziel = z.ziel == &DBEditHomepage ? PartnerFormHomepage(komm, QString::fromLatin1(z.name), ds, z.spalte, feld)
                                            : PartnerFormFeld(komm, QString::fromLatin1(z.name), ds, z.spalte, feld);
        // Rows are 26 apart, except that emailHoehe follows the e-mail field to make room for the
        // link fixed at 150. With r.y = 20 the fields stand at 20, 46, 72, 98 and 124; the link
        // ends at 168, so an emailHoehe of 44 puts the homepage right below it.
        y += z.ziel == &DBEditEmail ? r.emailHoehe : 26;
    }
    LabelEmailSenden = PartnerFormLink(
        komm, QStringLiteral("LabelEmailSenden"), { r.feldX, 150, 200, 18 }, [this] { EmailSenden(DBEditEmail); });
    // The link is enabled by the same rule EmailSenden applies: an address of blanks only counts
    // as empty.
    connect(DBEditEmail, &QLineEdit::textChanged, LabelEmailSenden,
        [this](const QString& t) { LabelEmailSenden->setEnabled(!t.trimmed().isEmpty()); });
    LabelHauptansprechpartner
        = PartnerFormBeschriftung(komm, QStringLiteral("Hauptansprechpartner:"), r.hauptBeschriftung);
    DBLookupHauptansprechpartner
        = kontaktAuswahl(komm, QStringLiteral("DBLookupHauptansprechpartner"), ds, r.hauptSpalte, r.hauptAuswahl);
}

void TPartnerFormBasis::notizenAufbauen(QWidget* seite, ui::DataSource* ds, QRect gruppe, QRect memo)
{
    auto* notizen = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxAnmerkungen"), QStringLiteral("Anmerkungen"));
    notizen->setGeometry(gruppe);
    DBMemoNotizen = ui::make<QPlainTextEdit>(notizen, QStringLiteral("DBMemoNotizen"));
    DBMemoNotizen->setGeometry(memo);
    ui::bind(DBMemoNotizen, ds, QStringLiteral("NOTES"));
}

// Returns the group box so that the calling form can place further controls in it.
QGroupBox* TPartnerFormBasis::rabattAufbauen(
    QWidget* seite, ui::DataSource* ds, const QString& titel, QRect gruppe, const QString& hilfe)
{
    auto* rabatt = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxRabatt"), titel);
    rabatt->setGeometry(gruppe);
    PartnerFormBeschriftung(rabatt, QStringLiteral("Voreingestellter Rabatt:"), { 8, 22, 150, 22 });
    DBEditRabatt = ui::make<ui::DbNumberEdit>(rabatt, QStringLiteral("DBEditRabatt"));
    DBEditRabatt->setGeometry(160, 22, 80, 22);
    DBEditRabatt->setToolTip(hilfe);
    ui::bind(DBEditRabatt, ds, QStringLiteral("DISCOUNT"));
    PartnerFormBeschriftung(rabatt, QStringLiteral("%"), { 244, 22, 20, 22 });
    return rabatt;
}

// Two sources work together: the list of choices comes from DataSourceKontakte, while the chosen
// contact's ID goes into column spalte of ds. DataSourceKontakte must therefore be set before this
// is called.
ui::LookupCombo* TPartnerFormBasis::kontaktAuswahl(
    QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g)
{
    auto* c = ui::make<ui::LookupCombo>(parent, name);
    c->setGeometry(g);
    c->setLookup(DataSourceKontakte, QStringLiteral("ID"),
        { QStringLiteral("CONTNAME1"), QStringLiteral("CONTNAME2"), QStringLiteral("CONTPOS") });
    ui::bind(c, ds, QString::fromLatin1(spalte));
    return c;
}

void TPartnerFormBasis::dokumentenOrdnerSetzen(const QString& neu)
{
    // The result of the renaming is kept, not neu itself, so label and browser use the folder that
    // the renaming reports.
    ordner_ = PartnerOrdnerUmbenennen(ordner_, neu);
    LabelDokumentenOrdner->setText(QDir::toNativeSeparators(ordner_));
}

void TPartnerFormBasis::dokumenteSeiteVorbereiten()
{
    // On a page change the save has already run, so cancelling could no longer take those entries
    // back. funktionenAnpassen enables the action again.
    ActionAbbrechen->setEnabled(false);
    LabelDokumentenOrdner->setText(QDir::toNativeSeparators(ordner_));
    dokumenteZeigen();
}

// Edits the focused contact through bearbeiten. With no focused row, or with -1000 for discarded
// changes, the list is left as it is and nachher does not run.
void TPartnerFormBasis::kontaktBearbeitenMit(
    fb::Query& kontakte, const std::function<int(int id)>& bearbeiten, const std::function<void()>& nachher)
{
    if (!kontakte.active() || kontakte.recNo() < 0)
        return;
    const int id = kontakte.fieldByName(QStringLiteral("ID")).asInteger();
    if (bearbeiten(id) == -1000)
        return;
    // The refresh rereads the list and can lose the position, so the contact is looked up again by
    // the id taken before the edit. nachher runs last and finds the edited row focused.
    kontakte.refresh();
    kontakte.locate(QStringLiteral("ID"), id);
    nachher();
}

void TPartnerFormBasis::kontaktSeiteAufbauen(QWidget* seite, ui::DataSource* kontakte, QRect raster, int knopfX)
{
    GridKontakte = ui::make<ui::DataGrid>(seite, QStringLiteral("GridKontakte"));
    GridKontakte->setGeometry(raster);
    GridViewKontakte = GridKontakte->addView(QStringLiteral("GridViewKontakte"));
    GridViewKontakte->setDataSource(kontakte);
    std::vector<ui::GridColumn> spalten;
    // Column, heading and width; the width is text so that all three fit one array type, and is
    // turned into a number below.
    const char* const s[][3] = { { "CONTNAME1", "Nachname", "130" }, { "CONTNAME2", "Vorname", "110" },
        { "CONTPOS", "Position", "120" }, { "PHONE1", "Telefon 1", "120" }, { "MOBILE", "Mobiltelefon", "120" } };
    for (const auto& z : s)
        spalten.push_back(ui::gridColumn(QString::fromLatin1(z[0]), QString::fromUtf8(z[1]), QByteArray(z[2]).toInt()));
    GridViewKontakte->setColumns(spalten);
    EditorRasterGestalten(*GridViewKontakte);
    // This calls the method directly and not through the action, so it has to check for itself
    // whether editing is enabled.
    GridViewKontakte->onDblClick = [this](const QModelIndex&) {
        if (ActionKontaktBearbeiten->isEnabled())
            KontaktBearbeiten();
    };
    ActionKontaktNeu
        = actions().add(QStringLiteral("ActionKontaktNeu"), QStringLiteral("Neu..."), {}, [this] { KontaktNeu(); });
    ActionKontaktBearbeiten = actions().add(QStringLiteral("ActionKontaktBearbeiten"), QStringLiteral("Bearbeiten..."),
        {}, [this] { KontaktBearbeiten(); });
    ActionKontaktLoeschen = actions().add(
        QStringLiteral("ActionKontaktLoeschen"), QStringLiteral("Löschen"), {}, [this] { KontaktLoeschen(); });
    // Needs both the view and the action, so it follows their creation; the view owns the filter.
    new KontaktTaste(GridViewKontakte, ActionKontaktBearbeiten);
    int y = 6;
    for (QAction* a : { ActionKontaktNeu, ActionKontaktBearbeiten, ActionKontaktLoeschen }) {
        // mid(6) drops "Action": ActionKontaktNeu gives ButtonKontaktNeu. The buttons stand at y =
        // 6, 38 and 70.
        auto* b = ui::make<QPushButton>(seite, QStringLiteral("Button") + a->objectName().mid(6), a->text());
        b->setGeometry(knopfX, y, 106, 26);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // Later changes to the action reach the button by this signal, so code elsewhere only has
        // to switch the action.
        connect(a, &QAction::enabledChanged, b, &QWidget::setEnabled);
        y += 32;
    }
    // Reloading, opening or moving in the contacts can each change which actions make sense, so
    // all three lead to enablingAnpassen.
    for (auto signal : { &ui::DataSource::refreshed, &ui::DataSource::opened, &ui::DataSource::scrolled })
        connect(kontakte, signal, this, [this] { enablingAnpassen(); });
}

void TPartnerFormBasis::individuelleSeiteAufbauen(QWidget* seite, ui::DataSource* ds, std::function<void()> neuZeigen)
{
    // The index counts from 0, names and columns from 1: i = 0 is INDIVIDUAL1 at y = 10, i = 4 is
    // INDIVIDUAL5 at y = 122. That row ends at 144, above the link at 156.
    for (int i = 0; i < 5; ++i) {
        LabelIndividuell[i] = PartnerFormBeschriftung(seite, QString(), { 10, 10 + i * 28, 200, 22 });
        LabelIndividuell[i]->setObjectName(QStringLiteral("LabelIndividuell%1").arg(i + 1));
        DBEditIndividuell[i] = PartnerFormFeld(seite, QStringLiteral("DBEditIndividuell%1").arg(i + 1), ds,
            QStringLiteral("INDIVIDUAL%1").arg(i + 1).toLatin1().constData(), { 212, 10 + i * 28, 400, 22 });
    }
    PartnerFormLink(
        seite, QStringLiteral("LabelIndividuellDefinieren"), { 212, 156, 250, 18 },
        [this, neuZeigen = std::move(neuZeigen)] {
            // The captions are shown anew only when the definition dialog reports success.
            if (PartnerFormIndividuelleFelderDefinieren(art_))
                neuZeigen();
        },
        QStringLiteral("Individuelle Felder definieren..."));
}

void TPartnerFormBasis::dokumenteSeiteAufbauen(QWidget* seite, int breite)
{
    PartnerFormBeschriftung(seite,
        art_ == kKunde ? QStringLiteral("Dokumenten-Ordner des Kunden:")
                       : QStringLiteral("Dokumenten-Ordner des Lieferanten:"),
        { 10, 10, 300, 22 });
    LabelDokumentenOrdner = ui::make<QLabel>(seite, QStringLiteral("LabelDokumentenOrdner"));
    LabelDokumentenOrdner->setGeometry(10, 34, breite, 44);
    LabelDokumentenOrdner->setWordWrap(true);
    LabelDokumentenOrdner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An empty area that the browser service fills; without the service it stays blank and only
    // the path above is seen.
    dokumenteBereich_ = ui::make<QWidget>(seite, QStringLiteral("WidgetDokumente"));
    dokumenteBereich_->setGeometry(10, 80, breite, 340);
}

// Does nothing without the service, before the page is built, or while the partner has no folder.
void TPartnerFormBasis::dokumenteZeigen()
{
    const auto& zeigen = PartnerDienste().DokumenteZeigen;
    if (!zeigen || !dokumenteBereich_ || ordner_.isEmpty())
        return;
    zeigen(dokumenteBereich_, ordner_);
    // Set only after the service was called, so dokumenteFreigeben releases nothing that was not
    // shown.
    dokumenteGezeigt_ = true;
}

void TPartnerFormBasis::dokumenteFreigeben()
{
    if (!dokumenteGezeigt_)
        return;
    // Cleared before the call, so a second release, from a page change or the destructor, finds
    // nothing to do.
    dokumenteGezeigt_ = false;
    if (const auto& freigeben = PartnerDienste().DokumenteFreigeben)
        freigeben();
}

// Builds the function menu and the footer. The actions keep references to q and ds, so both have
// to live as long as the actions can be triggered; speichern is moved into the master sheet's
// action.
void TPartnerFormBasis::funktionenAufbauen(fb::Query& q, ui::DataSource& ds, std::function<bool()> speichern)
{
    const bool kunde = art_ == kKunde;
    PopupMenuFunktionen = new QMenu(QStringLiteral("Weitere Funktionen..."), this);
    PopupMenuFunktionen->setObjectName(QStringLiteral("PopupMenuFunktionen"));
    MenuAnrufen = PopupMenuFunktionen->addMenu(
        kunde ? QStringLiteral("&Kunden anrufen...") : QStringLiteral("&Lieferanten anrufen..."));
    // Suppliers get no letter menu, so code using MenuBrief has to test it first, as
    // funktionenAnpassen does.
    if (kunde)
        MenuBrief = PopupMenuFunktionen->addMenu(QStringLiteral("Neuer Brief an Kunde..."));
    MenuEmail = PopupMenuFunktionen->addMenu(
        kunde ? QStringLiteral("E-Mail senden an Kunde") : QStringLiteral("E-Mail senden an Lieferanten"));
    MenuItemTrenner = PopupMenuFunktionen->addSeparator();
    ActionStammblatt = PopupMenuFunktionen->addAction(
        kunde ? QStringLiteral("Kundenstammblatt drucken...") : QStringLiteral("Lieferantenstammblatt drucken..."));
    ActionStammblatt->setObjectName(QStringLiteral("ActionStammblatt"));
    ActionStammblatt->setShortcut(QKeySequence(Qt::Key_F4));
    ActionOutlook = PopupMenuFunktionen->addAction(QStringLiteral("In den MS-Outlook-Kontakten speichern..."));
    ActionOutlook->setObjectName(QStringLiteral("ActionOutlook"));
    ActionOutlook->setShortcut(QKeySequence(Qt::Key_F7));
    // Both start disabled; namensAktionenAnpassen enables them once there is a name and the
    // service behind them.
    ActionStammblatt->setEnabled(false);
    ActionOutlook->setEnabled(false);
    // Adding the actions to the form itself makes F4 and F7 work while the menu is closed.
    addAction(ActionStammblatt);
    addAction(ActionOutlook);
    // Saves first and reads the ID afterwards, so the sheet shows the stored state and a new
    // partner has its row. A failed save ends the action without a sheet.
    connect(ActionStammblatt, &QAction::triggered, this, [this, &q, speichern = std::move(speichern)] {
        if (!BeiVerbindungsverlustWiederholen(speichern))
            return;
        if (const auto& zeigen = PartnerDienste().StammblattZeigen)
            zeigen(art_, q.fieldByName(QStringLiteral("ID")).asInteger());
    });
    // Unlike the master sheet, this does not call speichern; the export takes the row in q once
    // the open inputs have been written.
    connect(ActionOutlook, &QAction::triggered, this, [this, &q, &ds] {
        if (PartnerFormEingabenSchreiben(this))
            DesktopKontaktSpeichern(q, ds);
    });
    // The submenus depend on the current row, so they are brought up to date at each opening.
    connect(PopupMenuFunktionen, &QMenu::aboutToShow, this, [this] { FunktionenMenueOeffnen(); });
    ButtonFunktionen = ui::make<ui::MenuButton>(footer(), QStringLiteral("ButtonFunktionen"), PopupMenuFunktionen);
    ButtonFunktionen->setShortcut(QKeySequence(Qt::Key_F3));

    // ok_ and abbrechen_ are the flags that schliessenEntscheiden reads and clears.
    std::tie(ActionOK, ActionAbbrechen) = PartnerFormFussAufbauen(*this, ButtonFunktionen, ok_, abbrechen_);
}

void TPartnerFormBasis::namensAktionenAnpassen(bool name)
{
    // An empty slot keeps the action disabled even with a name, so it cannot be triggered without
    // its service.
    ActionOutlook->setEnabled(name && bool(PartnerDienste().DesktopKontaktAnlegen));
    ActionStammblatt->setEnabled(name && bool(PartnerDienste().StammblattZeigen));
}

// Adapts the menu to the row in q. While the partner is unsaved, the call, letter and e-mail menus
// and their separator are hidden and the rest is skipped, because these menus are built from the
// row's ID.
void TPartnerFormBasis::funktionenAnpassen(bool gespeichert, fb::Query& q)
{
    for (QMenu* m : { MenuAnrufen, MenuBrief, MenuEmail })
        if (m)
            m->menuAction()->setVisible(gespeichert);
    MenuItemTrenner->setVisible(gespeichert);
    ActionAbbrechen->setEnabled(true);
    if (!gespeichert)
        return;
    const QString name = q.fieldByName(QStringLiteral("NAME1")).asString();
    // A failure while filling the submenus is shown and goes no further, so the function menu
    // still opens with its other entries.
    try {
        TAnwendungsFunktionen& f = AnwendungsFunktionen();
        f.AnrufMenusAnpassen(art_, name, MenuAnrufen, q, QStringLiteral("ID"));
        if (MenuBrief)
            f.BriefeMenusAnpassen(art_, name, MenuBrief, q, QStringLiteral("ID"));
        f.EmailMenusAnpassen(art_, name, MenuEmail, q, QStringLiteral("ID"));
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Weitere Funktionen..."), QString::fromUtf8(e.what()));
    }
}
