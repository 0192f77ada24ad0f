/*
 * Lets the user edit the standard booking accounts, the taxation switch, the default bank account
 * and the export format in one modal dialog. The constructor builds the widgets and FormShow fills
 * them from Global->Anwendungsparameter, which has to exist before construction because the rate
 * labels are already read from it there. OK runs DatenPruefen and then Speichern, which hands the
 * values to dm_ as option pairs; the commit is left to whoever ran the dialog and saw mrOk. The
 * export format travels separately, through dm_.Exportformat. Bank accounts are edited in dm_'s
 * transaction as well, so they share its outcome.
 */
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKonten01.h"

#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKontenDM.h"
#include "velmaro/bookkeeping/records/uFO_FibuSystemKonfiguration.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/uKontenplanDienste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The labels and the messages of DatenPruefen both take the rate from here, so a message quotes it
// exactly as the label shows it. Whole rates keep two decimals: 7 becomes 7 with two zeros after
// the separator, then the percent sign.
QString satzText(double satz)
{
    return rtl::FormatFloat(QStringLiteral("0.00"), satz) + u'%';
}

// These texts are combo box entries and system names at once: FormShow looks up
// AktuellesFIBUSystem.Name among them, and the chosen one is later passed to
// SetzeAktivesFibusystem. With a different spelling the lookup would miss and the first entry
// would be shown instead.
const QString kDatev = QStringLiteral("DATEV");
const QString kDiamant = QStringLiteral("Diamant/2");

} // namespace

// Passing one of the Label members picks this overload, and the member gets its value through the
// reference. The label stays blank until satzBeschriftungen runs, so these rows must all exist
// before that call.
QLineEdit* TFO_EinstellungenFibuKonten01::kontoZeile(
    QWidget* eltern, QFormLayout* form, QLabel*& label, const char* name)
{
    label = new QLabel(eltern);
    QLineEdit* feld = kontoFeld(eltern, name);
    form->addRow(label, feld);
    return feld;
}

// The layout makes the label from the text and no pointer to it is kept, so this form suits
// captions that do not change with a rate.
QLineEdit* TFO_EinstellungenFibuKonten01::kontoZeile(
    QWidget* eltern, QFormLayout* form, const QString& text, const char* name)
{
    QLineEdit* feld = kontoFeld(eltern, name);
    form->addRow(text, feld);
    return feld;
}

// Builds a digits-only line edit with a button inside it that picks an account from the chart. The
// button's action is named after the field, for example EditKasse and EditKasseAuswahl, so the
// names stay distinct as long as the field names do. Parent ownership frees the field, validator
// and action together with the dialog.
QLineEdit* TFO_EinstellungenFibuKonten01::kontoFeld(QWidget* eltern, const char* name)
{
    auto* feld = new QLineEdit(eltern);
    feld->setObjectName(QLatin1String(name));
    // The validator stops letters and signs while typing, but an emptied field is still possible.
    // That is why DatenPruefen has to look for empty texts.
    feld->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), feld));
    auto* auswahl
        = feld->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    auswahl->setObjectName(QLatin1String(name) + QStringLiteral("Auswahl"));
    auswahl->setToolTip(QStringLiteral("Konto aus dem Kontenplan wählen"));
    connect(auswahl, &QAction::triggered, this, [feld] {
        // An empty field converts to 0, as does a number too large for int, so the selection then
        // starts from 0.
        const int konto = KontoAuswaehlen(feld->text().toInt());
        // A result of 0 or less leaves the field as it was; a chosen account 1000 replaces the
        // text with "1000".
        if (konto > 0)
            feld->setText(QString::number(konto));
    });
    return feld;
}

// The order matters in two places: the export formats are added before their change signal is
// connected, and satzBeschriftungen comes last because it touches labels and fields from several
// groups. Account values are not loaded here but in FormShow.
TFO_EinstellungenFibuKonten01::TFO_EinstellungenFibuKonten01(TFO_EinstellungenFibuKontenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_EinstellungenFibuKonten01"));
    setWindowTitle(QStringLiteral("Einstellungen Standardkonten / Exportformat"));
    QWidget* client = clientArea();
    QVBoxLayout* spalte = FibuKopfSpalte(client,
        QStringLiteral("Stellen Sie hier allgemeine und Standardkonten der Finanzbuchhaltung sowie "
                       "das Exportformat ein.\nFalls Sie sich bei der Eingabe unsicher sind, "
                       "kontaktieren Sie Ihren Steuerberater."));

    auto* zeile = new QHBoxLayout;
    spalte->addLayout(zeile);
    auto* links = new QVBoxLayout;
    auto* rechts = new QVBoxLayout;
    zeile->addLayout(links);
    zeile->addLayout(rechts);

    auto* allgemein = new QGroupBox(QStringLiteral(" Allgemeine Konten "), client);
    allgemein->setObjectName(QStringLiteral("GroupBoxAllgemein"));
    auto* fa = new QFormLayout(allgemein);
    EditKasse = kontoZeile(allgemein, fa, QStringLiteral("Kasse:"), "EditKasse");
    EditDebitoren = kontoZeile(allgemein, fa, QStringLiteral("Standardkonto Debitoren:"), "EditDebitoren");
    EditSkonti = kontoZeile(allgemein, fa, QStringLiteral("Gewährte Skonti:"), "EditSkonti");
    EditZuschlaege = kontoZeile(allgemein, fa, QStringLiteral("Zuschläge (Mahngebühren, etc.):"), "EditZuschlaege");
    EditProvisionen = kontoZeile(allgemein, fa, QStringLiteral("Provisionen Kreditkarten:"), "EditProvisionen");
    EditBankgebuehren = kontoZeile(allgemein, fa, QStringLiteral("Bankgebühren:"), "EditBankgebuehren");
    links->addWidget(allgemein);

    auto* erloese = new QGroupBox(QStringLiteral(" Erlöse und Umsatzsteuer "), client);
    erloese->setObjectName(QStringLiteral("GroupBoxErloese"));
    auto* fe = new QFormLayout(erloese);
    EditErloeseFrei = kontoZeile(erloese, fe, QStringLiteral("Standardkonto Erlöse (ohne MwSt):"), "EditErloeseFrei");
    EditErloese1 = kontoZeile(erloese, fe, LabelErloese1, "EditErloese1");
    EditErloese2 = kontoZeile(erloese, fe, LabelErloese2, "EditErloese2");
    EditUSt1 = kontoZeile(erloese, fe, LabelUSt1, "EditUSt1");
    EditUSt2 = kontoZeile(erloese, fe, LabelUSt2, "EditUSt2");
    links->addWidget(erloese);

    auto* kasse = new QGroupBox(QStringLiteral(" Kassenbuch und Vorsteuer "), client);
    kasse->setObjectName(QStringLiteral("GroupBoxKassenbuch"));
    auto* fk = new QFormLayout(kasse);
    EditKassenausgaben = kontoZeile(
        kasse, fk, QStringLiteral("Konto für Kassenbuchausgaben\nwenn nicht angegeben:"), "EditKassenausgaben");
    EditKasseneinnahmen = kontoZeile(
        kasse, fk, QStringLiteral("Konto für Kassenbucheinnahmen\nwenn nicht angegeben:"), "EditKasseneinnahmen");
    EditVorsteuer1 = kontoZeile(kasse, fk, LabelVorsteuer1, "EditVorsteuer1");
    EditVorsteuer2 = kontoZeile(kasse, fk, LabelVorsteuer2, "EditVorsteuer2");
    rechts->addWidget(kasse);

    auto* ist = new QGroupBox(QStringLiteral(" Ist-Versteuerung "), client);
    ist->setObjectName(QStringLiteral("GroupBoxIst"));
    auto* vi = new QVBoxLayout(ist);
    CheckBoxIstVersteuerung = new QCheckBox(QStringLiteral("Ist-Versteuerung"), ist);
    CheckBoxIstVersteuerung->setObjectName(QStringLiteral("CheckBoxIstVersteuerung"));
    vi->addWidget(CheckBoxIstVersteuerung);
    auto* erklaerung = new QLabel(QStringLiteral("Falls Ihre Firma der Ist-Versteuerung unterliegt, werden die "
                                                 "steuerpflichtigen\nUmsätze erst nach der Eingabe der "
                                                 "Zahlungseingänge gebucht"),
        ist);
    vi->addWidget(erklaerung);
    // The check box sits outside this inner group, so it stays usable when the group with the
    // accounts is disabled.
    GroupBoxIstVersteuerung = new QGroupBox(ist);
    GroupBoxIstVersteuerung->setObjectName(QStringLiteral("GroupBoxIstVersteuerung"));
    auto* fi = new QFormLayout(GroupBoxIstVersteuerung);
    EditIstErloeseFrei = kontoZeile(
        GroupBoxIstVersteuerung, fi, QStringLiteral("Standardkonto Ist-Erlöse (ohne MwSt):"), "EditIstErloeseFrei");
    EditIstErloese1 = kontoZeile(GroupBoxIstVersteuerung, fi, LabelIstErloese1, "EditIstErloese1");
    EditIstErloese2 = kontoZeile(GroupBoxIstVersteuerung, fi, LabelIstErloese2, "EditIstErloese2");
    EditIstUSt1 = kontoZeile(GroupBoxIstVersteuerung, fi, LabelIstUSt1, "EditIstUSt1");
    EditIstUSt2 = kontoZeile(GroupBoxIstVersteuerung, fi, LabelIstUSt2, "EditIstUSt2");
    vi->addWidget(GroupBoxIstVersteuerung);
    rechts->addWidget(ist);
    // This covers later clicks. The state at opening is set in FormShow, since toggled is not
    // emitted when the check mark does not change.
    connect(CheckBoxIstVersteuerung, &QCheckBox::toggled, GroupBoxIstVersteuerung, &QWidget::setEnabled);

    auto* export_ = new QGroupBox(QStringLiteral(" Bankverbindung und Exportformat "), client);
    export_->setObjectName(QStringLiteral("GroupBoxExport"));
    auto* fx = new QGridLayout(export_);
    ComboBoxBankverbindung = new QComboBox(export_);
    ComboBoxBankverbindung->setObjectName(QStringLiteral("ComboBoxBankverbindung"));
    fx->addWidget(new QLabel(QStringLiteral("Standard-Bankverbindung:"), export_), 0, 0);
    fx->addWidget(ComboBoxBankverbindung, 0, 1);
    auto* knopfBank = new QPushButton(QStringLiteral("Bankverbindungen..."), export_);
    knopfBank->setObjectName(QStringLiteral("ButtonBankverbindungen"));
    fx->addWidget(knopfBank, 0, 2);
    ComboBoxExportformat = new QComboBox(export_);
    ComboBoxExportformat->setObjectName(QStringLiteral("ComboBoxExportformat"));
    // Adding the first item selects it and changes the current text. As the signal is connected
    // further down, this does not count as a choice by the user.
    ComboBoxExportformat->addItems({ kDatev, kDiamant });
    fx->addWidget(new QLabel(QStringLiteral("Standard-Exportformat:"), export_), 1, 0);
    fx->addWidget(ComboBoxExportformat, 1, 1);
    auto* knopfEinstellungen = new QPushButton(QStringLiteral("Einstellungen..."), export_);
    knopfEinstellungen->setObjectName(QStringLiteral("ButtonEinstellungen"));
    fx->addWidget(knopfEinstellungen, 1, 2);
    spalte->addWidget(export_);
    spalte->addStretch(1);
    // The choice is merely noted in dm_; the active system stays unchanged until the dialog has
    // been confirmed.
    connect(ComboBoxExportformat, &QComboBox::currentTextChanged, this,
        [this](const QString& text) { dm_.Exportformat = text; });

    ActionBankverbindungen
        = actions().add(QStringLiteral("ActionBankverbindungen"), QStringLiteral("Bankverbindungen..."), {}, [this] {
              // The service is a replaceable entry that may be unset, so it is tested at the click
              // as well as when the action is enabled.
              auto& dienst = AnwendungsFunktionenDienste().BankverbindungenBearbeiten;
              if (!dienst)
                  return;
              // Without customer data the value is false, and without company data the account
              // holder's name below is empty.
              const bool inland = Global && Global->Kunde && Global->Kunde->Country == QLatin1String("D");
              const QString inhaber = Global && Global->FirmenDaten ? Global->FirmenDaten->Name : QString();
              // The service gets the dialog's own transaction, and the list is read again through
              // the same one, so it can show changes that are not yet committed. A result of 0 or
              // less leaves the list alone.
              if (dienst(&dm_.Transaktion(), -100, inhaber, 2, 0, false, inland) > 0)
                  bankverbindungenFuellen();
          });
    ActionBankverbindungen->setEnabled(bool(AnwendungsFunktionenDienste().BankverbindungenBearbeiten));
    connect(knopfBank, &QPushButton::clicked, ActionBankverbindungen, &QAction::trigger);
    // The button is tied to the action by its click alone, so the enabled state is copied once
    // here. Code that enables or disables the action later must do the same for the button.
    knopfBank->setEnabled(ActionBankverbindungen->isEnabled());
    ActionEinstellungen
        = actions().add(QStringLiteral("ActionEinstellungen"), QStringLiteral("Einstellungen..."), {}, [this] {
              // The entry selected in the combo box decides which window opens, even if that
              // format is not yet the active one. These windows are passed no transaction, so they
              // are not called within dm_'s as the bank accounts are.
              if (ComboBoxExportformat->currentText() == kDatev)
                  uFO_DATEVKonfigurationDM::Anzeigen(nullptr);
              else if (ComboBoxExportformat->currentText() == kDiamant)
                  uFO_DIAMANTKonfigurationDM::Anzeigen(nullptr);
          });
    connect(knopfEinstellungen, &QPushButton::clicked, ActionEinstellungen, &QAction::trigger);

    std::tie(ActionOK, ActionAbbrechen) = FibuFussOkAbbrechen(
        *this, QStringLiteral("ActionOK"), QStringLiteral("OK"), [this] { ActionOKExecute(); },
        [this] {
            // The flag must be set before the modal result, so that a reject following from it
            // closes without asking about unsaved input.
            abbrechen_ = true;
            setModalResult(mrAbort);
        });
    setEnterAsTab(true);
    satzBeschriftungen();
}

// Refills the combo box and selects the stored default, so after the bank accounts were edited an
// unsaved selection gives way to the stored one. If the stored id is not in the list, findData
// gives -1, nothing is selected, and Speichern then writes an empty value for the bank.
void TFO_EinstellungenFibuKonten01::bankverbindungenFuellen()
{
    AnwendungsFunktionen().ZahlungseingangHerkunftFuellen(&dm_.Transaktion(), ComboBoxBankverbindung, false, true);
    const int standard = Global->Anwendungsparameter->StandardBankverbindung;
    ComboBoxBankverbindung->setCurrentIndex(ComboBoxBankverbindung->findData(standard));
}

// Runs in the constructor and again in FormShow, so that the texts follow the rates valid when the
// dialog appears.
void TFO_EinstellungenFibuKonten01::satzBeschriftungen()
{
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    const QString s1 = satzText(p.MehrwertSteuerSatz1), s2 = satzText(p.MehrwertSteuerSatz2);
    LabelErloese1->setText(QStringLiteral("Standardkonto Erlöse (") + s1 + QStringLiteral(" MwSt.):"));
    LabelErloese2->setText(QStringLiteral("Standardkonto Erlöse (") + s2 + QStringLiteral(" MwSt.):"));
    LabelUSt1->setText(QStringLiteral("Eingenommene Umsatzsteuer ") + s1 + u':');
    LabelUSt2->setText(QStringLiteral("Eingenommene Umsatzsteuer ") + s2 + u':');
    LabelVorsteuer1->setText(QStringLiteral("Abziehbare Vorsteuer ") + s1 + u':');
    LabelVorsteuer2->setText(QStringLiteral("Abziehbare Vorsteuer ") + s2 + u':');
    LabelIstErloese1->setText(QStringLiteral("Standardkonto Ist-Erlöse (") + s1 + QStringLiteral(" MwSt.):"));
    LabelIstErloese2->setText(QStringLiteral("Standardkonto Ist-Erlöse (") + s2 + QStringLiteral(" MwSt.):"));
    LabelIstUSt1->setText(QStringLiteral("fällige Umsatzsteuer ") + s1 + u':');
    LabelIstUSt2->setText(QStringLiteral("fällige Umsatzsteuer ") + s2 + u':');
    // A rate of 0 counts as not in use. With rates 19 and 0, the revenue, VAT and input tax fields
    // of the first rate stay editable and the three of the second are greyed out. Their contents
    // remain, and DatenPruefen and Speichern still read them.
    const bool an1 = p.MehrwertSteuerSatz1 > 0, an2 = p.MehrwertSteuerSatz2 > 0;
    for (QWidget* w : std::initializer_list<QWidget*> {
             LabelErloese1, EditErloese1, LabelUSt1, EditUSt1, LabelVorsteuer1, EditVorsteuer1 })
        w->setEnabled(an1);
    // The accounts for Ist-Versteuerung are missing from both lists on purpose of their group:
    // their enabled state comes from GroupBoxIstVersteuerung, whatever the rates are.
    for (QWidget* w : std::initializer_list<QWidget*> {
             LabelErloese2, EditErloese2, LabelUSt2, EditUSt2, LabelVorsteuer2, EditVorsteuer2 })
        w->setEnabled(an2);
}

void TFO_EinstellungenFibuKonten01::FormShow()
{
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    // A new account field needs an entry here and in Speichern, and one in DatenPruefen if it must
    // be filled. The pairs name the widget directly, so their order has no effect.
    const std::pair<QLineEdit*, int> felder[] = { { EditKasse, p.FibuKontoStandardKassenbuch },
        { EditDebitoren, p.FibuKontoStandardDebitor }, { EditErloeseFrei, p.FibuKontoStandardErloeseMwStFrei },
        { EditErloese1, p.FibuKontoStandardErloeseMwStSatz1 }, { EditErloese2, p.FibuKontoStandardErloeseMwStSatz2 },
        { EditUSt1, p.FibuKontoMwStSatz1 }, { EditUSt2, p.FibuKontoMwStSatz2 }, { EditSkonti, p.FibuKontoSkonti },
        { EditZuschlaege, p.FibuKontoZuschlaege }, { EditProvisionen, p.FibuKontoKreditkartenprovisionen },
        { EditKassenausgaben, p.FibuKontoStandardKassenbuchausgaben },
        { EditKasseneinnahmen, p.FibuKontoStandardKassenbucheinnahmen }, { EditVorsteuer1, p.FibuKontoVorsteuerSatz1 },
        { EditVorsteuer2, p.FibuKontoVorsteuerSatz2 }, { EditBankgebuehren, p.FibuKontoBankgebuehren },
        { EditIstErloeseFrei, p.FibuKontoIstVersteuerungErloeseMwStFrei },
        { EditIstErloese1, p.FibuKontoIstVersteuerungErloeseMwStSatz1 },
        { EditIstErloese2, p.FibuKontoIstVersteuerungErloeseMwStSatz2 },
        { EditIstUSt1, p.FibuKontoIstVersteuerungMwStSatz1 }, { EditIstUSt2, p.FibuKontoIstVersteuerungMwStSatz2 } };
    // Every listed field receives a number, so an account of 0 appears as "0" and not as an empty
    // field.
    for (const auto& [feld, wert] : felder)
        feld->setText(QString::number(wert));

    satzBeschriftungen();
    CheckBoxIstVersteuerung->setChecked(p.FibuVersteuerungsArt == 2);
    // A new check box is unchecked and a new group enabled. If the box stays unchecked, no toggled
    // signal arrives, and without this line the accounts would remain editable.
    GroupBoxIstVersteuerung->setEnabled(CheckBoxIstVersteuerung->isChecked());
    bankverbindungenFuellen();
    // Without an export object the name is empty, which matches no entry and leads to the first
    // one below.
    const QString aktiv = Global->FIBUExport ? Global->FIBUExport->AktuellesFIBUSystem.Name : QString();
    const int index = ComboBoxExportformat->findText(aktiv);
    {
        // Preselecting must not look like a choice by the user. An active system that is not in
        // the list is displayed as the first entry, yet dm_.Exportformat stays empty, so pressing
        // OK does not switch the system.
        const QSignalBlocker still(ComboBoxExportformat);
        ComboBoxExportformat->setCurrentIndex(index >= 0 ? index : 0);
    }
    // Empty means that the user chose nothing; this also drops a value left from an earlier
    // display.
    dm_.Exportformat.clear();
}

// Stops at the first empty field in the order of the table, so the user sees one message at a
// time. Just emptiness is tested: whether the account exists in the chart is not checked here.
QString TFO_EinstellungenFibuKonten01::DatenPruefen() const
{
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    const QString s1 = satzText(p.MehrwertSteuerSatz1), s2 = satzText(p.MehrwertSteuerSatz2);
    // Fields disabled because their rate is 0 are checked too; they pass because FormShow put a
    // number in them. Bank charges and the accounts for Ist-Versteuerung are not listed and may be
    // left empty.
    const std::pair<QLineEdit*, QString> pflicht[] = {
        { EditKasse, QStringLiteral("Sie müssen eine Kontonummer für die Kasse eingeben!") },
        { EditDebitoren, QStringLiteral("Sie müssen eine Kontonummer für Debitoren eingeben!") },
        { EditErloeseFrei, QStringLiteral("Sie müssen das Standardkonto Erlöse (ohne MwSt.) eingeben!") },
        { EditErloese1,
            QStringLiteral("Sie müssen das Standardkonto Erlöse (") + s1 + QStringLiteral(" MwSt.) eingeben!") },
        { EditErloese2,
            QStringLiteral("Sie müssen das Standardkonto Erlöse (") + s2 + QStringLiteral(" MwSt.) eingeben!") },
        { EditUSt1,
            QStringLiteral("Sie müssen eine Kontonummer für Eingenommene Umsatzsteuer ") + s1
                + QStringLiteral(" eingeben!") },
        { EditUSt2,
            QStringLiteral("Sie müssen eine Kontonummer für Eingenommene Umsatzsteuer ") + s2
                + QStringLiteral(" eingeben!") },
        { EditSkonti, QStringLiteral("Sie müssen eine Kontonummer für gewährte Skonti eingeben!") },
        { EditZuschlaege, QStringLiteral("Sie müssen eine Kontonummer für Zuschläge eingeben!") },
        { EditProvisionen, QStringLiteral("Sie müssen eine Kontonummer für Kreditkarten Provisionen eingeben!") },
        { EditKassenausgaben, QStringLiteral("Sie müssen eine Kontonummer für Kassenbuchausgaben eingeben!") },
        { EditKasseneinnahmen, QStringLiteral("Sie müssen eine Kontonummer für Kassenbucheinnahmen eingeben!") },
        { EditVorsteuer1,
            QStringLiteral("Sie müssen eine Kontonummer für Abziehbare Vorsteuer ") + s1
                + QStringLiteral(" eingeben!") },
        { EditVorsteuer2,
            QStringLiteral("Sie müssen eine Kontonummer für Abziehbare Vorsteuer ") + s2
                + QStringLiteral(" eingeben!") },
    };
    for (const auto& [feld, meldung] : pflicht)
        if (feld->text().trimmed().isEmpty())
            return meldung;
    return {};
}

// Collects the current texts and passes them on in one call, so that a failing value can take the
// others back with it. True means written in the transaction, not committed.
bool TFO_EinstellungenFibuKonten01::Speichern()
{
    // The item data holds the bank account's id, so an entry with id 7 is stored as "7" whatever
    // its caption says.
    const QString bank
        = ComboBoxBankverbindung->currentIndex() >= 0 ? ComboBoxBankverbindung->currentData().toString() : QString();
    // The first number of a pair is the option id under which the value is written. The ids do not
    // follow the order of the fields, so check the pairing when adding or moving a line.
    const QList<QPair<int, QString>> optionen { { 551, EditDebitoren->text() }, { 562, EditErloeseFrei->text() },
        { 563, EditErloese1->text() }, { 564, EditErloese2->text() }, { 553, EditUSt1->text() },
        { 554, EditUSt2->text() }, { 50, bank }, { 555, EditSkonti->text() }, { 556, EditZuschlaege->text() },
        { 557, EditProvisionen->text() }, { 568, EditBankgebuehren->text() }, { 550, EditKasse->text() },
        { 560, EditKassenausgaben->text() }, { 561, EditKasseneinnahmen->text() }, { 558, EditVorsteuer1->text() },
        { 559, EditVorsteuer2->text() },
        { 569, CheckBoxIstVersteuerung->isChecked() ? QStringLiteral("1") : QStringLiteral("2") },
        { 570, EditIstErloeseFrei->text() }, { 571, EditIstErloese1->text() }, { 572, EditIstErloese2->text() },
        { 573, EditIstUSt1->text() }, { 574, EditIstUSt2->text() } };
    // The error message comes from OptionenSchreiben itself, so callers here need not show
    // another.
    return dm_.OptionenSchreiben(optionen);
}

// Checks, writes and then closes; after a failure in either of the first two steps the dialog
// stays open with the input intact. It is also handed to the closing question in reject, so both
// ways of saving follow the same rules.
void TFO_EinstellungenFibuKonten01::ActionOKExecute()
{
    const QString fehler = DatenPruefen();
    if (!fehler.isEmpty()) {
        MeldungAnzeigen(fehler);
        return;
    }
    // A failed write may leave no running transaction, while the bank account list and the next
    // attempt still work through it.
    if (!Speichern()) {
        // the own transaction was rolled back with the failed write: the dialog goes on in a new one
        if (!dm_.Transaktion().started())
            dm_.Transaktion().start();
        return;
    }
    // This result is what makes Anzeigen commit, so it may be set only after a successful write.
    setModalResult(mrOk);
}

// Closing without the cancel action passes through FibuSchliessenOhneSpeichern first, which gets
// the OK routine for saving. If it returns false, the base class is not called and the window is
// not closed from here.
void TFO_EinstellungenFibuKonten01::reject()
{
    if (!abbrechen_ && !FibuSchliessenOhneSpeichern(this, [this] { ActionOKExecute(); }))
        return;
    ui::DialogBase::reject();
}
