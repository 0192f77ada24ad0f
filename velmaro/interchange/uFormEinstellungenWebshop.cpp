/*
 * Lets the user edit the web-shop options in a modal dialog and writes them back to the shared
 * TWebshop object after OK. EinstellungenWebshopBearbeiten copies that object into a
 * TWebshopOptionen row, Laden puts the row into the controls, and Zeile reads a new row from them
 * once the dialog has ended with mrOk. The four article boxes show article numbers while
 * ArtikelIds holds the ids behind them, with kGeaendert marking a box that has to be looked up by
 * its number. The perKnopf_ flag lets FormCloseQuery tell the two actions from other ways of
 * closing.
 */
#include "velmaro/interchange/uFormEinstellungenWebshop.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/interchange/uFormArtikelzuordnungWebshop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The index order is freight, surcharge 1, 2, 3. EditArtikel, ButtonArtikel, ArtikelIds and the
// local ids arrays in Laden and Zeile rely on the same order, so a change has to reach all of
// them.
const char* const kArtikelBeschriftung[4]
    = { "Artikel für Frachtkosten:", "Artikel für Zuschlag 1:", "Artikel für Zuschlag 2:", "Artikel für Zuschlag 3:" };
// Suffixes for the object names: index 2 gives EditArtikelZuschlag2 and ButtonArtikelZuschlag2.
const char* const kArtikelName[4] = { "Frachtkosten", "Zuschlag1", "Zuschlag2", "Zuschlag3" };

// the LABEL values of a condition table, ordered by LABEL
QStringList beschriftungen(const QString& sql)
{
    // Nothing is caught here: a failing query leaves Laden as an exception and ends in the handler
    // of EinstellungenWebshopBearbeiten.
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.setReadOnly(true);
    QStringList liste;
    {
        // The inner block destroys the cursor before the commit, so it does not outlive the
        // transaction it reads in.
        fb::Cursor q(t.connection(), &t);
        q.setSql(sql);
        q.open();
        for (; !q.eof(); q.next())
            liste << q.fieldByName(QStringLiteral("LABEL")).asString();
    }
    t.commit();
    return liste;
}

// findText compares the whole text including case, so a stored "oscommerce" does not select
// "osCommerce" but is appended as an entry of its own. An empty value is not appended: the index
// stays -1, and currentText then returns an empty string, so "nothing chosen" survives loading and
// saving.
void auswahlSetzen(QComboBox* box, const QString& wert)
{
    int i = box->findText(wert);
    if (i < 0 && !wert.isEmpty()) {
        // a stored label the table no longer has stays visible
        box->addItem(wert);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

TFormEinstellungenWebshop::TFormEinstellungenWebshop(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormEinstellungenWebshop"));
    setWindowTitle(QStringLiteral("Einstellungen Webshop"));
    setEnterAsTab(true);

    ActionOK = actions().add(QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] {
        // The flag is up only for the duration of setModalResult. A FormCloseQuery running inside
        // that call returns at once and leaves canClose alone; without the flag the user would be
        // asked about saving even after pressing OK.
        perKnopf_ = true;
        setModalResult(mrOk);
        perKnopf_ = false;
    });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            perKnopf_ = true;
            setModalResult(mrCancel);
            perKnopf_ = false;
        });
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    layout->addWidget(new QLabel(QStringLiteral("Webshop:"), client));
    ComboBoxWebShopName = ui::make<QComboBox>(client, QStringLiteral("ComboBoxWebShopName"));
    // The choice is stored as its text, not as its position. Rewording an entry means that values
    // saved earlier no longer match it and are shown as extra entries by auswahlSetzen.
    ComboBoxWebShopName->addItems({ QStringLiteral("(keine Angabe)"), QStringLiteral("Gambio 2006 Online Profishop"),
        QStringLiteral("osCommerce"), QStringLiteral("xtCommerce") });
    ComboBoxWebShopName->setToolTip(QStringLiteral("Wählen Sie hier die Art Ihres Webshops aus."));
    layout->addWidget(ComboBoxWebShopName);
    layout->addWidget(new QLabel(QStringLiteral("Internet-Adresse des Ordners für die Shopanbindung:"), client));
    EditWebShopOrderURL = ui::make<QLineEdit>(client, QStringLiteral("EditWebShopOrderURL"));
    EditWebShopOrderURL->setMaxLength(500);
    EditWebShopOrderURL->setToolTip(
        QStringLiteral("Geben Sie hier die Internet-Adresse des Ordners ein,|in dem die Shopanbindung liegt."));
    layout->addWidget(EditWebShopOrderURL);
    CheckBoxDateiImportMoeglich = ui::make<QCheckBox>(client, QStringLiteral("CheckBoxDateiImportMoeglich"));
    CheckBoxDateiImportMoeglich->setText(QStringLiteral("Datei-Import für Bestellungen möglich"));
    layout->addWidget(CheckBoxDateiImportMoeglich);

    auto* fracht = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxFracht"));
    fracht->setTitle(QStringLiteral("Frachtkosten / weitere Zuschläge"));
    auto* frachtLayout = new QGridLayout(fracht);
    for (int i = 0; i < 4; ++i) {
        frachtLayout->addWidget(new QLabel(QString::fromUtf8(kArtikelBeschriftung[i]), fracht), i, 0);
        EditArtikel[i] = ui::make<QLineEdit>(fracht, QStringLiteral("EditArtikel") + QLatin1String(kArtikelName[i]));
        EditArtikel[i]->setToolTip(
            QStringLiteral("Artikelnummer des Artikels, mit dem diese Kosten|in den Vorgang übernommen werden."));
        ButtonArtikel[i]
            = ui::make<QToolButton>(fracht, QStringLiteral("ButtonArtikel") + QLatin1String(kArtikelName[i]));
        ButtonArtikel[i]->setText(QStringLiteral("..."));
        frachtLayout->addWidget(EditArtikel[i], i, 1);
        frachtLayout->addWidget(ButtonArtikel[i], i, 2);
        // textEdited fires for user input but not for setText, so filling a box from artikelZeigen
        // leaves its id alone and only real typing marks it. The index is captured by value
        // because the loop variable is gone when the signal arrives.
        connect(EditArtikel[i], &QLineEdit::textEdited, this, [this, i] { ArtikelIds[i] = kGeaendert; });
        connect(ButtonArtikel[i], &QToolButton::clicked, this, [this, i] { artikelWaehlen(i); });
    }
    layout->addWidget(fracht);

    auto* standard = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxStandardwerte"));
    standard->setTitle(QStringLiteral("Standardwerte"));
    auto* standardLayout = new QGridLayout(standard);
    // Adds one labelled combo box as a row of the grid; the entries come later from Laden, so the
    // box is empty until then.
    auto liste = [&](int zeile, const QString& beschriftung, const QString& name) {
        standardLayout->addWidget(new QLabel(beschriftung, standard), zeile, 0);
        auto* box = ui::make<QComboBox>(standard, name);
        standardLayout->addWidget(box, zeile, 1);
        return box;
    };
    ComboBoxLieferbedingung = liste(0, QStringLiteral("Lieferbedingung:"), QStringLiteral("ComboBoxLieferbedingung"));
    ComboBoxZahlungsbedingung
        = liste(1, QStringLiteral("Zahlungsbedingung:"), QStringLiteral("ComboBoxZahlungsbedingung"));
    ComboBoxAuftragsart = liste(2, QStringLiteral("Auftragsart:"), QStringLiteral("ComboBoxAuftragsart"));
    standardLayout->setColumnStretch(1, 1);
    layout->addWidget(standard);

    auto* daten = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxDatenDesImports"));
    daten->setTitle(QStringLiteral("Daten des Imports"));
    auto* datenLayout = new QGridLayout(daten);
    int n = 0;
    auto schalter = [&](const QString& name, const QString& text) {
        auto* c = ui::make<QCheckBox>(daten, name);
        c->setText(text);
        // Fills column by column with seven rows each: n = 6 lands in row 6, column 0, and n = 7
        // starts column 1 at row 0. The order of the calls below therefore decides the position of
        // each box.
        datenLayout->addWidget(c, n % 7, n / 7);
        ++n;
        return c;
    };
    CheckBoxWunschLieferdatum
        = schalter(QStringLiteral("CheckBoxWunschLieferdatum"), QStringLiteral("gewünschtes Lieferdatum"));
    CheckBoxKunde = schalter(QStringLiteral("CheckBoxKunde"), QStringLiteral("Kunden Anlegen bzw. Ändern"));
    CheckBoxZusatzfelderKunde
        = schalter(QStringLiteral("CheckBoxZusatzfelderKunde"), QStringLiteral("individuelle Felder Kunden"));
    CheckBoxabweichendeArtikeldaten
        = schalter(QStringLiteral("CheckBoxabweichendeArtikeldaten"), QStringLiteral("abweichende Artikeldaten"));
    CheckBoxLieferart = schalter(QStringLiteral("CheckBoxLieferart"), QStringLiteral("Lieferbedingung"));
    CheckBoxZahlungsart = schalter(QStringLiteral("CheckBoxZahlungsart"), QStringLiteral("Zahlungsbedingung"));
    CheckBoxabweichendLieferung
        = schalter(QStringLiteral("CheckBoxabweichendLieferung"), QStringLiteral("abweichende Lieferadresse"));
    CheckBoxabweichendRechnung
        = schalter(QStringLiteral("CheckBoxabweichendRechnung"), QStringLiteral("abweichende Rechnungsadresse"));
    CheckBoxRabatt = schalter(QStringLiteral("CheckBoxRabatt"), QStringLiteral("Prozentualer Rabatt"));
    CheckBoxZusatzfelderBestellung
        = schalter(QStringLiteral("CheckBoxZusatzfelderBestellung"), QStringLiteral("individuelle Felder Vorgänge"));
    CheckBoxZusatzfelderPosition = schalter(
        QStringLiteral("CheckBoxZusatzfelderPosition"), QStringLiteral("individuelle Felder Artikelpositionen"));
    CheckBoxBestellSummen
        = schalter(QStringLiteral("CheckBoxBestellSummen"), QStringLiteral("Bruttowert der Bestellung"));
    CheckBoxAnmerkungenBestellung
        = schalter(QStringLiteral("CheckBoxAnmerkungenBestellung"), QStringLiteral("Anmerkungen der Bestellung"));
    CheckBoxAuftragsart = schalter(QStringLiteral("CheckBoxAuftragsart"), QStringLiteral("Auftragsart"));
    layout->addWidget(daten);
    // Connected after the dependent boxes exist, since the slot dereferences all three.
    connect(CheckBoxKunde, &QCheckBox::toggled, this, [this](bool an) { kundeGeschaltet(an); });

    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    resize(560, sizeHint().height());
}

// Switching off also clears the three boxes, because Zeile reads isChecked without looking at the
// enabled state; a greyed but ticked box would still be saved as on. Switching on again only
// enables them, and the earlier ticks do not come back.
void TFormEinstellungenWebshop::kundeGeschaltet(bool an)
{
    for (QCheckBox* c : { CheckBoxabweichendLieferung, CheckBoxabweichendRechnung, CheckBoxZusatzfelderKunde }) {
        if (!an)
            c->setChecked(false);
        c->setEnabled(an);
    }
}

// Only the text changes here. ArtikelIds is left to the caller: Laden stores the known id,
// artikelWaehlen stores the mark.
void TFormEinstellungenWebshop::artikelZeigen(int box, int id)
{
    EditArtikel[box]->setText(HoleArtikelnummerVonArtID(id));
}

// Any result below 1 from the picker, such as -1 after cancelling, leaves both the text and the id
// as they were.
void TFormEinstellungenWebshop::artikelWaehlen(int box)
{
    const int id = AuswahlAnzeigen(ArtikelIds[box]);
    if (id > 0) {
        artikelZeigen(box, id);
        // the box now shows another number: on OK it is resolved by that number
        ArtikelIds[box] = kGeaendert;
    }
}

// The condition lists are refilled before the selections are made. With the order reversed,
// auswahlSetzen would find none of the stored labels and append them, and the following clear
// would drop them again.
void TFormEinstellungenWebshop::Laden(const TWebshopOptionen& z)
{
    ComboBoxLieferbedingung->clear();
    ComboBoxLieferbedingung->addItems(
        beschriftungen(QStringLiteral("select ID, LABEL from SUP_DELCONDITIONS order by LABEL")));
    ComboBoxZahlungsbedingung->clear();
    ComboBoxZahlungsbedingung->addItems(
        beschriftungen(QStringLiteral("select ID, LABEL from SUP_PAYCONDITIONS order by LABEL")));
    ComboBoxAuftragsart->clear();
    ComboBoxAuftragsart->addItems(
        beschriftungen(QStringLiteral("select ID, LABEL from SUP_ORDERCATEGORIES where ID <> -100 order by LABEL")));

    auswahlSetzen(ComboBoxWebShopName, z.WebShopName);
    EditWebShopOrderURL->setText(z.WebShopOrderURL);
    CheckBoxDateiImportMoeglich->setChecked(z.DateiImportMoeglich);
    const int ids[4] = { z.ArtikelIDFrachtkosten, z.ArtikelIDZuschlag1, z.ArtikelIDZuschlag2, z.ArtikelIDZuschlag3 };
    for (int i = 0; i < 4; ++i) {
        // An id of 0 shows "(nicht definiert)" while ArtikelIds keeps the 0. Zeile then passes the
        // 0 on directly, so the placeholder text is not looked up as an article number unless the
        // user edits the box.
        artikelZeigen(i, ids[i]);
        ArtikelIds[i] = ids[i];
    }
    auswahlSetzen(ComboBoxLieferbedingung, z.StandardLieferart);
    auswahlSetzen(ComboBoxZahlungsbedingung, z.StandardZahlungsart);
    auswahlSetzen(ComboBoxAuftragsart, z.ZuVerwendendeAuftragsart);
    // the customer group comes last: with it off its three dependants load as off
    for (const auto& [box, gruppe] : gruppenBoxen())
        box->setChecked(z.*gruppe);
    // toggled is emitted only when the state changes. A new box is unchecked, so loading the
    // customer group as off emits nothing, and without this direct call the three dependants would
    // stay enabled with the ticks just loaded.
    kundeGeschaltet(z.FeldGruppe_Kunde);
}

// Pairs each box with a pointer to its flag, so that Laden and Zeile run over the same table and
// cannot drift apart. A new group needs an entry here and a higher count in both declaration and
// definition; a count larger than the list would leave null pairs, which the loops would
// dereference.
std::array<std::pair<QCheckBox*, bool TWebshopFeldGruppen::*>, 14> TFormEinstellungenWebshop::gruppenBoxen() const
{
    using G = TWebshopFeldGruppen;
    return { { { CheckBoxWunschLieferdatum, &G::FeldGruppe_WunschLieferdatum },
        { CheckBoxZusatzfelderKunde, &G::FeldGruppe_ZusatzfelderKunde },
        { CheckBoxabweichendeArtikeldaten, &G::FeldGruppe_abweichendeArtikeldaten },
        { CheckBoxLieferart, &G::FeldGruppe_Lieferart }, { CheckBoxZahlungsart, &G::FeldGruppe_Zahlungsart },
        { CheckBoxabweichendLieferung, &G::FeldGruppe_abweichendLieferung },
        { CheckBoxabweichendRechnung, &G::FeldGruppe_abweichendRechnung }, { CheckBoxRabatt, &G::FeldGruppe_Rabatt },
        { CheckBoxZusatzfelderBestellung, &G::FeldGruppe_ZusatzfelderBestellung },
        { CheckBoxZusatzfelderPosition, &G::FeldGruppe_ZusatzfelderPosition },
        { CheckBoxBestellSummen, &G::FeldGruppe_BestellSummen },
        { CheckBoxAnmerkungenBestellung, &G::FeldGruppe_AnmerkungenBestellung },
        { CheckBoxAuftragsart, &G::FeldGruppe_Auftragsart }, { CheckBoxKunde, &G::FeldGruppe_Kunde } } };
}

// Despite being const and only reading controls, this can query the database, once for each marked
// article box that is not empty.
TWebshopOptionen TFormEinstellungenWebshop::Zeile() const
{
    TWebshopOptionen z;
    z.WebShopName = ComboBoxWebShopName->currentText();
    z.WebShopOrderURL = EditWebShopOrderURL->text();
    z.DateiImportMoeglich = CheckBoxDateiImportMoeglich->isChecked();
    int ids[4];
    for (int i = 0; i < 4; ++i) {
        // An untouched box keeps its loaded id without a lookup, for example 57 stays 57. A marked
        // box with text is resolved, so a number nobody has gives -1000 and ends as 0. A marked
        // box left blank skips the lookup, keeps -100 and ends as 0 too.
        int id = ArtikelIds[i];
        if (id == kGeaendert && !EditArtikel[i]->text().trimmed().isEmpty())
            id = HoleArtIDVonArtikelnummer(EditArtikel[i]->text().trimmed());
        // an emptied box, a number no article has and a failed lookup all store "none"
        ids[i] = id < 0 ? 0 : id;
    }
    z.ArtikelIDFrachtkosten = ids[0];
    z.ArtikelIDZuschlag1 = ids[1];
    z.ArtikelIDZuschlag2 = ids[2];
    z.ArtikelIDZuschlag3 = ids[3];
    z.StandardLieferart = ComboBoxLieferbedingung->currentText();
    z.StandardZahlungsart = ComboBoxZahlungsbedingung->currentText();
    z.ZuVerwendendeAuftragsart = ComboBoxAuftragsart->currentText();
    for (const auto& [box, gruppe] : gruppenBoxen())
        z.*gruppe = box->isChecked();
    return z;
}

// Yes and No are carried out by triggering the matching action, which sets the modal result itself
// with perKnopf_ raised, so the question is not asked a second time.
void TFormEinstellungenWebshop::FormCloseQuery(int result, bool& canClose)
{
    Q_UNUSED(result);
    if (perKnopf_)
        return;
    // closed by the window's own means: asked whether or not anything was changed
    const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
        QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese Änderungen "
                       "speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel), ui::Yes, ui::Cancel, this });
    // This close attempt is refused in every case. After Yes or No the triggered action does the
    // closing, and after Cancel the dialog simply stays open.
    canClose = false;
    if (antwort == ui::Yes)
        ActionOK->trigger();
    else if (antwort == ui::No)
        ActionAbbrechen->trigger();
}

QString TFormEinstellungenWebshop::HoleArtikelnummerVonArtID(int artId)
{
    // Ids below 1 are answered without touching the database.
    if (artId < 1)
        return QStringLiteral("(nicht definiert)");
    try {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.setReadOnly(true);
        // Preset for the case that the query returns no row. The text is meant for display, so a
        // failure also comes back as text instead of an exception.
        QString nummer = QStringLiteral("(nicht vorhanden)");
        {
            fb::Statement q(t.connection(), &t);
            q.setSql(QStringLiteral("SELECT ID, ARTNO FROM BAS_ARTICLES WHERE ID=:ID"));
            q.paramByName(QStringLiteral("ID")).setInteger(artId);
            q.execute();
            if (q.hasRow())
                nummer = q.fieldByName(QStringLiteral("ARTNO")).asString();
        }
        t.commit();
        return nummer;
    } catch (const std::exception&) {
        return QStringLiteral("except");
    }
}

int TFormEinstellungenWebshop::HoleArtIDVonArtikelnummer(const QString& artikelnummer)
{
    try {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.setReadOnly(true);
        // -1000 and -1 keep "no such number" and "lookup failed" apart for callers; Zeile treats
        // both as no article.
        int id = -1000;
        {
            fb::Statement q(t.connection(), &t);
            q.setSql(QStringLiteral("SELECT ID FROM BAS_ARTICLES WHERE ARTNO=:ARTNR"));
            q.paramByName(QStringLiteral("ARTNR")).setString(artikelnummer);
            q.execute();
            if (q.hasRow())
                id = q.fieldByName(QStringLiteral("ID")).asInteger();
        }
        t.commit();
        return id;
    } catch (const std::exception&) {
        return -1;
    }
}

// The dialog lives inside the try block, so failures while building it, loading it or writing back
// all lead to the message and 255.
unsigned char EinstellungenWebshopBearbeiten()
{
    try {
        TFormEinstellungenWebshop form;
        TWebshop& w = *Global->Webshop;
        // Has to run before the flags are copied out of w below, or the dialog would start from
        // the flags w held before.
        w.HoleFeldGruppen();
        TWebshopOptionen z;
        z.WebShopName = w.WebshopName;
        z.WebShopOrderURL = w.WebshopOrdnerURL;
        z.DateiImportMoeglich = w.DateiImportMoeglich;
        z.ArtikelIDFrachtkosten = w.GetFrachtArtikelID();
        z.ArtikelIDZuschlag1 = w.GetZuschlagArtikelID1();
        z.ArtikelIDZuschlag2 = w.GetZuschlagArtikelID2();
        z.ArtikelIDZuschlag3 = w.GetZuschlagArtikelID3();
        z.StandardLieferart = w.GetStandardLieferart();
        z.StandardZahlungsart = w.GetStandardZahlungsart();
        z.ZuVerwendendeAuftragsart = w.GetZuVerwendendeAuftragsart();
        // Copies just the field group flags, the base part both classes share; the named options
        // are copied one by one above.
        static_cast<TWebshopFeldGruppen&>(z) = w;
        form.Laden(z);
        // Leaving without OK returns before any of the assignments and setters below, so the
        // edited values are dropped with the form.
        if (ui::execModal(form) != ui::DialogBase::mrOk)
            return 0;
        const TWebshopOptionen n = form.Zeile();
        w.WebshopName = n.WebShopName;
        w.WebshopOrdnerURL = n.WebShopOrderURL;
        w.DateiImportMoeglich = n.DateiImportMoeglich;
        w.SetFrachtArtikelID(n.ArtikelIDFrachtkosten);
        w.SetZuschlagArtikelID1(n.ArtikelIDZuschlag1);
        w.SetZuschlagArtikelID2(n.ArtikelIDZuschlag2);
        w.SetZuschlagArtikelID3(n.ArtikelIDZuschlag3);
        w.SetStandardLieferart(n.StandardLieferart);
        w.SetStandardZahlungsart(n.StandardZahlungsart);
        w.SetZuVerwendendeAuftragsart(n.ZuVerwendendeAuftragsart);
        // The flags must be in w before SchreibeFeldGruppen, which takes no arguments.
        static_cast<TWebshopFeldGruppen&>(w) = n;
        if (!w.SchreibeFeldGruppen())
            return 255;
        return 1;
    } catch (const std::exception& e) {
        MeldungAnzeigen(QStringLiteral("Fehler in EinstellungenWebshopBearbeiten : ") + QString::fromUtf8(e.what()));
        return 255;
    }
}

// Folds 0 and 255 into false, so the caller cannot tell cancelling from a failure.
bool WebShopEinstellungenZeigen()
{
    return EinstellungenWebshopBearbeiten() == 1;
}
