/*
 * Leads the user through setting up a bank account on four pages and hands the entries back to the
 * caller. KontoEinrichtungAnzeigen fills the fields, runs the window and copies them out after OK.
 * Weiter drives the steps: an offline account goes from page 2 straight to the outcome, while an
 * online account first has the engine asked for its access kinds, shows the fields the bank
 * demands and is then created through the engine. The engine's first answer is kept in antwort_,
 * because the field list is parsed from it later. Each step leaves its outcome in erfolg_ and
 * endText_ before switching to the last page, which displays them.
 */
#include "velmaro/banking/online/uFO_KontoEinrichtung03.h"

#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/banking/accounts/uBankingDialoge.h"
#include "velmaro/banking/bankcodes/uFormBLZSuche.h"
#include "velmaro/banking/online/uFO_Statusanzeige03.h"
#include "velmaro/banking/online/uOnlineDienste.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uKontenplanDienste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace banking {

namespace {

const QString kHilfeSeite1 = QStringLiteral(
    "Geben Sie hier die Bankleitzahl Ihres Kontos ein.\r\n\r\nAnschließend bestimmen Sie mit der Verarbeitungsart,\r\n"
    "ob das Konto online-fähig oder manuell bebuchbar ist.\r\nFür die Online-Einrichtung wird ein funktionsfähiger\r\n"
    "Internetanschluß benötigt.");
const QString kHilfeSeite2 = QStringLiteral(
    "Geben Sie im Kontonamen die interne Bezeichnung Ihres Kontos ein.\r\nEbenfalls müssen Sie die Kontonummer sowie "
    "den Kontoinhaber angeben.\r\n\r\nKlicken Sie im Anschluß auf Weiter.");
const QString kHilfeSeite3 = QStringLiteral(
    "Hier werden spezielle Eingabefelder angezeigt, die Ihre Bank benötigt.\r\nDas kann z.B. eine zusätzliche "
    "Identifizierungs-Nummer oder die Angabe ein Regionalbereichs sein.\r\nWerden Werte vorgegeben, so können (und "
    "müssen) diese meist übernommen werden.\r\nÜber abweichende Angaben informiert Sie Ihre Bank.");
const QString kHilfeErfolg = QStringLiteral("Klicken Sie auf Fertigstellen um den Assistenten zu schließen.\r\n\r\n");
const QString kHilfeFehler = QStringLiteral("Klicken Sie auf Abbrechen um den Assistenten zu schließen.\r\n\r\n");
const QString kBankrechner = QStringLiteral("Kommunikation mit Bankrechner...");
// A plain char array rather than a QString, so that the constexpr command table can use it;
// PageControl1Change converts it when it resets the caption.
constexpr const char* kWeiter = "Weiter >>";
// More than a caption: Action_AssistentWeiterExecute compares the button text with it to decide
// whether the click closes the window with OK.
const QString kFertigstellen = QStringLiteral("Fertigstellen");

// the height of the parameter group for the number of rows shown
constexpr int kGruppenHoehe[kOnlineParamAnzahl + 1] = { 0, 75, 100, 125, 150 };

// False while Global or its Frontend is missing, in which case the FiBu fields are shown.
bool edition3()
{
    return Global && Global->Frontend && Global->Frontend->Edition == 3;
}

// For captions that are never touched again; the parent owns the label and deletes it.
QLabel* beschriftung(QWidget* parent, const QString& text)
{
    return new QLabel(text, parent);
}

} // namespace

// Builds all pages at once. The order of the addWidget calls on PageControl1 fixes the page
// numbers, because Seite() is the stack index plus 1; a page inserted in between shifts all later
// ones.
TFO_KontoEinrichtung03::TFO_KontoEinrichtung03(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_KontoEinrichtung03"));
    setWindowTitle(QStringLiteral("Einrichtung Bankverbindung"));
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);

    auto* kopf = ui::make<QWidget>(client, QStringLiteral("PanelKopf"));
    kopf->setAutoFillBackground(true);
    QPalette kp = kopf->palette();
    kp.setColor(QPalette::Window, Qt::white);
    kopf->setPalette(kp);
    auto* kopfSpalte = new QVBoxLayout(kopf);
    auto* titel = ui::make<QLabel>(kopf, QStringLiteral("LabelKopf"), QStringLiteral("Einrichtung der Bankverbindung"));
    QFont f = titel->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    titel->setFont(f);
    kopfSpalte->addWidget(titel);
    kopfSpalte->addWidget(ui::make<QLabel>(kopf, QStringLiteral("LabelKopfText"),
        QStringLiteral("Folgen Sie den Anweisungen um Ihre Bankverbindung einzurichten")));
    spalte->addWidget(kopf);

    auto* mitte = new QHBoxLayout;
    LabelHilfe = ui::make<QLabel>(client, QStringLiteral("LabelHilfe"));
    LabelHilfe->setWordWrap(true);
    LabelHilfe->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    LabelHilfe->setFixedWidth(210);
    LabelHilfe->setFrameShape(QFrame::StyledPanel);
    LabelHilfe->setMargin(6);
    mitte->addWidget(LabelHilfe);
    PageControl1 = ui::make<QStackedWidget>(client, QStringLiteral("PageControl1"));
    mitte->addWidget(PageControl1, 1);
    spalte->addLayout(mitte, 1);

    // page 1: the bank and the processing
    auto* s1 = ui::make<QWidget>(PageControl1, QStringLiteral("TabSheet1"));
    auto* g1 = new QGridLayout(s1);
    g1->addWidget(beschriftung(s1, QStringLiteral("Bankleitzahl (BLZ):")), 0, 0);
    auto* blzZeile = new QHBoxLayout;
    EditBLZ = ui::make<QLineEdit>(s1, QStringLiteral("EditBLZ"));
    // Qt applies this limit to text set from code as well as to typed text.
    EditBLZ->setMaxLength(8);
    ButtonBLZSuche = ui::make<QPushButton>(s1, QStringLiteral("ButtonBLZSuche"), QStringLiteral("..."));
    ButtonBLZSuche->setFixedWidth(28);
    blzZeile->addWidget(EditBLZ);
    blzZeile->addWidget(ButtonBLZSuche);
    g1->addLayout(blzZeile, 0, 1);
    g1->addWidget(beschriftung(s1, QStringLiteral("Bankname:")), 1, 0);
    EditBankname = ui::make<QLineEdit>(s1, QStringLiteral("EditBankname"));
    g1->addWidget(EditBankname, 1, 1);
    g1->addWidget(beschriftung(s1, QStringLiteral("Verarbeitung:")), 2, 0);
    ComboBoxVerarbeitung = ui::make<QComboBox>(s1, QStringLiteral("ComboBoxVerarbeitung"));
    // The position carries the meaning: index 1 is tested as "online" when leaving page 2 and when
    // the result is copied out, so new entries must not move it.
    ComboBoxVerarbeitung->addItems(
        { QStringLiteral("Offline (manuell bebuchtes Konto)"), QStringLiteral("Online, Serverabfrage") });
    g1->addWidget(ComboBoxVerarbeitung, 2, 1);
    g1->addWidget(beschriftung(s1, QStringLiteral("Kontonstatus:")), 3, 0);
    CheckBoxAktiv = ui::make<QCheckBox>(s1, QStringLiteral("CheckBoxAktiv"), QStringLiteral("Aktiv"));
    g1->addWidget(CheckBoxAktiv, 3, 1);
    g1->setRowStretch(4, 1);
    g1->setColumnStretch(1, 1);
    PageControl1->addWidget(s1);

    // page 2: the account
    auto* s2 = ui::make<QWidget>(PageControl1, QStringLiteral("TabSheet2"));
    auto* g2 = new QGridLayout(s2);
    g2->addWidget(beschriftung(s2, QStringLiteral("Kontoname:")), 0, 0);
    EditKontoname = ui::make<QLineEdit>(s2, QStringLiteral("EditKontoname"));
    g2->addWidget(EditKontoname, 0, 1);
    g2->addWidget(beschriftung(s2, QStringLiteral("Kontoinhaber:")), 1, 0);
    EditKontoinhaber = ui::make<QLineEdit>(s2, QStringLiteral("EditKontoinhaber"));
    g2->addWidget(EditKontoinhaber, 1, 1);
    g2->addWidget(beschriftung(s2, QStringLiteral("Kontonummer:")), 2, 0);
    EditKontonummer = ui::make<QLineEdit>(s2, QStringLiteral("EditKontonummer"));
    g2->addWidget(EditKontonummer, 2, 1);
    LabelFibuKonto = ui::make<QLabel>(s2, QStringLiteral("LabelFibuKonto"), QStringLiteral("FiBu-Konto:"));
    g2->addWidget(LabelFibuKonto, 3, 0);
    auto* fibuZeile = new QHBoxLayout;
    EditFibuKonto = ui::make<QLineEdit>(s2, QStringLiteral("EditFibuKonto"));
    // Cannot be typed into: the text comes from KontoAuswaehlen or from the caller, which lets it
    // be converted with toInt without a check.
    EditFibuKonto->setReadOnly(true);
    ButtonFibuKonto = ui::make<QPushButton>(s2, QStringLiteral("ButtonFibuKonto"), QStringLiteral("..."));
    ButtonFibuKonto->setFixedWidth(28);
    fibuZeile->addWidget(EditFibuKonto);
    fibuZeile->addWidget(ButtonFibuKonto);
    g2->addLayout(fibuZeile, 3, 1);
    g2->setRowStretch(4, 1);
    g2->setColumnStretch(1, 1);
    PageControl1->addWidget(s2);

    // page 3: the input fields the bank demands
    auto* s3 = ui::make<QWidget>(PageControl1, QStringLiteral("TabSheet3"));
    auto* v3 = new QVBoxLayout(s3);
    GroupBoxHBCI = ui::make<QGroupBox>(s3, QStringLiteral("GroupBoxHBCI"), QStringLiteral("HBCI Einstellungen"));
    auto* g3 = new QGridLayout(GroupBoxHBCI);
    for (int i = 0; i < kOnlineParamAnzahl; ++i) {
        LabelParam[size_t(i)] = ui::make<QLabel>(GroupBoxHBCI, QStringLiteral("LabelParam%1").arg(i + 1));
        EditParam[size_t(i)] = ui::make<QLineEdit>(GroupBoxHBCI, QStringLiteral("EditParam%1").arg(i + 1));
        g3->addWidget(LabelParam[size_t(i)], i, 0);
        g3->addWidget(EditParam[size_t(i)], i, 1);
        // The explicit hide marks a row as unused. PruefeDaten skips hidden fields, and
        // BankparameterHolen shows those the bank has named.
        LabelParam[size_t(i)]->hide();
        EditParam[size_t(i)]->hide();
    }
    g3->setColumnStretch(1, 1);
    GroupBoxHBCI->hide();
    v3->addWidget(GroupBoxHBCI);
    v3->addStretch();
    PageControl1->addWidget(s3);

    // page 4: the outcome
    auto* s4 = ui::make<QWidget>(PageControl1, QStringLiteral("TabSheet4"));
    auto* v4 = new QVBoxLayout(s4);
    LabelFertig = ui::make<QLabel>(s4, QStringLiteral("LabelFertig"), QStringLiteral("Fertig"));
    LabelFertig->setWordWrap(true);
    LabelFertig->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    v4->addWidget(LabelFertig, 1);
    PageControl1->addWidget(s4);

    using F = TFO_KontoEinrichtung03;
    // Ties each action member to its name, caption, key and handler. addCommands has to run before
    // the footer buttons, the connections and SeiteZeigen below, which all use these members.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12, [](F& f) { f.setModalResult(mrAbort); } },
        { &F::ActionZurueck, "Action_AssistentZurueck", "<< Zurück", 0,
            [](F& f) { f.Action_AssistentZurueckExecute(); } },
        { &F::ActionWeiter, "Action_AssistentWeiter", kWeiter, 0, [](F& f) { f.Action_AssistentWeiterExecute(); } },
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11, [](F& f) { f.setModalResult(mrOk); } },
    };
    ui::addCommands(actions(), *this, kBefehle);
    FussGestalten(*this);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    addFooterButton(ActionZurueck, QStringLiteral("ButtonZurueck"));
    addFooterButton(ActionWeiter, QStringLiteral("ButtonWeiter"), true);
    // At least 640 by 400, but larger where the layout asks for more, since the user cannot resize
    // the window.
    setFixedSize(QSize(640, 400).expandedTo(sizeHint()));

    connect(EditBLZ, &QLineEdit::textChanged, this, [this](const QString& t) {
        // The fields are also filled from code while another page is open. Without the page test,
        // an empty account number set while page 1 is showing would disable the button that page 1
        // controls by the bank code.
        if (Seite() == SeiteBank)
            ActionWeiter->setEnabled(!t.trimmed().isEmpty());
    });
    connect(EditKontonummer, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (Seite() == SeiteKonto)
            ActionWeiter->setEnabled(!t.trimmed().isEmpty());
    });
    connect(ButtonBLZSuche, &QPushButton::clicked, this, [this] { ButtonBLZSucheClick(); });
    connect(ButtonFibuKonto, &QPushButton::clicked, this, [this] { ButtonFibuKontoClick(); });
    // Leaving the field is what starts the lookup of the bank code; see eventFilter.
    EditBLZ->installEventFilter(this);
    // Comes last because it touches the actions and the fields of the pages.
    SeiteZeigen(SeiteBank);
}

TFO_KontoEinrichtung03::~TFO_KontoEinrichtung03() = default;

// Pages count from 1, the stack from 0: index 2 is page 3.
int TFO_KontoEinrichtung03::Seite() const
{
    return PageControl1->currentIndex() + 1;
}

// The one way to change pages. No signal of the stack is connected, so PageControl1Change is
// called here by hand; it therefore also runs when the same page is shown again, which refreshes
// the buttons.
void TFO_KontoEinrichtung03::SeiteZeigen(int seite)
{
    PageControl1->setCurrentIndex(seite - 1);
    PageControl1Change();
}

// Switches both ways into the search together: the button and the lookup on leaving the field.
void TFO_KontoEinrichtung03::setBLZSuche(bool an)
{
    blzSuche_ = an;
    ButtonBLZSuche->setEnabled(an);
}

// Looks the bank up when the user leaves a filled bank code field. The event is still passed on,
// because the line edit needs it for its own focus handling.
bool TFO_KontoEinrichtung03::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditBLZ && e->type() == QEvent::FocusOut && blzSuche_ && !EditBLZ->text().trimmed().isEmpty())
        blzSuchen(false);
    return ui::DialogBase::eventFilter(o, e);
}

// OrtBLZSuche takes the number and the name as start values and may change both; on 0 the fields
// stay as they are. Leaving the field passes false for `immerListe`, the button true.
void TFO_KontoEinrichtung03::blzSuchen(bool immerListe)
{
    // Blanks are dropped first, so "12 34" is looked up as 1234. Text that is no number becomes 0.
    int code = QString(EditBLZ->text()).remove(QLatin1Char(' ')).toInt();
    QString name = EditBankname->text();
    if (uFormBLZSuche::OrtBLZSuche(QString(), code, name, immerListe) == 0)
        return;
    const QString blz = QString::number(code);
    // Setting an equal text would still move the cursor and clear the undo history, so the field
    // is written only on a real change.
    if (EditBLZ->text() != blz)
        EditBLZ->setText(blz);
    if (EditBankname->text() != name)
        EditBankname->setText(name);
}

void TFO_KontoEinrichtung03::ButtonBLZSucheClick()
{
    if (blzSuche_)
        blzSuchen(true);
}

void TFO_KontoEinrichtung03::ButtonFibuKontoClick()
{
    // An empty field converts to 0 and is passed as the start value. Only a result of 1 or more is
    // taken over, so otherwise the old account stays.
    const int konto = KontoAuswaehlen(EditFibuKonto->text().toInt());
    if (konto >= 1)
        EditFibuKonto->setText(QString::number(konto));
}

// Records a failure for the last page. It has to be called before SeiteZeigen(SeiteFertig), which
// reads both values while building that page.
void TFO_KontoEinrichtung03::misserfolg(const QString& text)
{
    uFO_Statusanzeige03::Schliessen();
    endText_ = text;
    erfolg_ = false;
}

// Decides by the current page what happens next. The work of a page is done on leaving it, and a
// failure does not keep the user there but leads to the last page with its message.
void TFO_KontoEinrichtung03::Action_AssistentWeiterExecute()
{
    if (!ActionWeiter->isEnabled())
        return;
    switch (Seite()) {
    case SeiteFertig:
        // The button is also present after a failure; only the caption set on success lets it
        // close the window.
        if (ActionWeiter->text() == kFertigstellen)
            setModalResult(mrOk);
        return;
    case SeiteParameter: {
        ui::WaitCursor sanduhr;
        // The checks run before the engine is asked, so no account is created with a missing
        // mandatory value. PruefeDaten has already told the user which field is meant; the last
        // page shows only the short text.
        if (!PruefeDaten()) {
            misserfolg(QStringLiteral("PruefeDaten: Fehler"));
        } else if (KontoAnlegen()) {
            erfolg_ = true;
        } else {
            misserfolg(QStringLiteral("Konto konnte nicht angelegt werden!"));
        }
        SeiteZeigen(SeiteFertig);
        return;
    }
    case SeiteKonto: {
        ui::WaitCursor sanduhr;
        // The account kind is read here and not on page 1, so going back and changing it takes
        // effect on the next click.
        if (ComboBoxVerarbeitung->currentIndex() != 1) {
            // an offline account needs no bank
            erfolg_ = true;
            SeiteZeigen(SeiteFertig);
            return;
        }
        // 1 means the access kind is offered, 0 that there is no engine, 2 that the bank offers
        // only other kinds and 254 that no list was obtained. 255, an exception already shown to
        // the user, falls into the default branch.
        switch (ZugangsartPruefenHBCIPLUS()) {
        case 1:
            if (BankparameterHolen()) {
                endText_ = QStringLiteral("BankparameterHolen: OK");
                SeiteZeigen(SeiteParameter);
                return;
            }
            misserfolg(QStringLiteral("BankparameterHolen: Fehler"));
            break;
        case 0:
            misserfolg(QStringLiteral("Keine Antwort von der Bank erhalten!"));
            break;
        case 2:
            misserfolg(QStringLiteral("HBCI PLUS ist nicht in der Liste der Zugangsarten"));
            break;
        case 254:
            misserfolg(QStringLiteral("Zugangsarten konnten nicht geholt werden"));
            break;
        default:
            misserfolg(QStringLiteral("Allgemeiner Fehler"));
            break;
        }
        SeiteZeigen(SeiteFertig);
        return;
    }
    default:
        // Only page 1 gets here. Its one condition, a filled bank code, is already enforced by the
        // state of the button.
        SeiteZeigen(SeiteKonto);
        return;
    }
}

// Entries are kept when going back. From page 3 the user returns to page 2, where Weiter asks the
// bank again.
void TFO_KontoEinrichtung03::Action_AssistentZurueckExecute()
{
    if (ActionZurueck->isEnabled() && Seite() > SeiteBank)
        SeiteZeigen(Seite() - 1);
}

// Sets the state common to all pages first and then the exceptions of the current one. The reset
// matters because the last page changes the caption and disables buttons, and the user can come
// back from it after a failure.
void TFO_KontoEinrichtung03::PageControl1Change()
{
    const int seite = Seite();
    ActionZurueck->setVisible(seite != SeiteBank);
    ActionZurueck->setEnabled(seite != SeiteBank);
    ActionAbbrechen->setEnabled(true);
    ActionWeiter->setText(QString::fromUtf8(kWeiter));
    ActionWeiter->setEnabled(true);
    switch (seite) {
    case SeiteBank:
        ActionWeiter->setEnabled(!EditBLZ->text().trimmed().isEmpty());
        LabelHilfe->setText(kHilfeSeite1);
        break;
    case SeiteKonto: {
        // Besides hiding the FiBu fields, edition 3 disables them. KontoEinrichtungAnzeigen looks
        // at the enabled state to decide whether the account number is copied back.
        const bool fibu = !edition3();
        LabelFibuKonto->setVisible(fibu);
        EditFibuKonto->setVisible(fibu);
        ButtonFibuKonto->setVisible(fibu);
        EditFibuKonto->setEnabled(fibu);
        ButtonFibuKonto->setEnabled(fibu);
        ActionWeiter->setEnabled(!EditKontonummer->text().trimmed().isEmpty());
        LabelHilfe->setText(kHilfeSeite2);
        break;
    }
    case SeiteParameter:
        LabelHilfe->setText(kHilfeSeite3);
        // isHidden tells whether a widget was hidden explicitly. isVisible would also depend on
        // the page and the window being on screen.
        if (!GroupBoxHBCI->isHidden() && !EditParam[0]->isHidden() && EditParam[0]->isEnabled())
            EditParam[0]->setFocus();
        break;
    default:
        LabelHilfe->setText(kHilfeSeite3);
        // erfolg_ must be set by the step that leads here; this page only reads it.
        if (erfolg_) {
            LabelHilfe->setText(kHilfeErfolg);
            LabelFertig->setText(
                QStringLiteral("Das Konto wurde erfolgreich angelegt und steht nun zur Nutzung bereit.\r\n\r\n\r\n"));
            ActionWeiter->setText(kFertigstellen);
            // After a success only Fertigstellen is left. Going back to page 3 would allow
            // KontoAnlegen to run a second time for the same account.
            ActionAbbrechen->setEnabled(false);
            ActionZurueck->setEnabled(false);
        } else {
            LabelHilfe->setText(kHilfeFehler);
            LabelFertig->setText(
                QStringLiteral("Achtung! Es ist ein Fehler aufgetreten!\r\n\r\nFehlermeldung : ") + endText_);
            // After a failure the way forward is blocked, while Zurück and Abbrechen stay enabled
            // from the common part above, so the entries can be corrected.
            ActionWeiter->setEnabled(false);
        }
        break;
    }
}

// Asks the engine which access kinds the bank code offers and reduces the answer to the codes
// handled in Action_AssistentWeiterExecute.
int TFO_KontoEinrichtung03::ZugangsartPruefenHBCIPLUS()
{
    if (!Paydrel)
        return 0;
    // Closes the status display on every way out of the method, the early returns included.
    struct Schliessen
    {
        ~Schliessen() { uFO_Statusanzeige03::Schliessen(); }
    } schliessen;
    try {
        uFO_Statusanzeige03::Anzeigen(kBankrechner);
        // Kept in a member because BankparameterHolen parses the same answer again; that method is
        // therefore called only after this one has returned 1.
        antwort_
            = Paydrel->execute(CreateXmlAccountSetup1(EditBLZ->text().trimmed(), QString::fromLatin1(kKontoTypGiro)));
        const auto arten = ParseXmlAccountSetup1(antwort_);
        if (!arten)
            return 254;
        // An empty list counts as "not obtained" (254); only a list with other entries means that
        // this access kind is absent (2).
        if (!arten->contains(QString::fromLatin1(kZugangsArtHbciPlus)))
            return arten->isEmpty() ? 254 : 2;
        return 1;
    } catch (const std::exception& e) {
        // The display has to go before the message box opens. The guard closes it once more on
        // return, so Schliessen runs twice on this path.
        uFO_Statusanzeige03::Schliessen();
        ui::showMessage(
            { ui::Icon::Error, QString(), QStringLiteral("AccountSetup1: ") + QString::fromUtf8(e.what()) });
        return 255;
    }
}

// Turns the parameters in antwort_ into the input rows of page 3. It answers false when no field
// is named or parsing throws, and the wizard then ends on the failure page.
bool TFO_KontoEinrichtung03::BankparameterHolen()
{
    try {
        // Cleared first, so that no parameter of a bank asked earlier remains after going back.
        params_ = {};
        ParseAccountSetupParams(antwort_, QString::fromLatin1(kZugangsArtHbciPlus), params_);
        int zeilen = 0;
        for (int i = 0; i < kOnlineParamAnzahl; ++i) {
            const TOnlineParam& p = params_[size_t(i)];
            QLabel* l = LabelParam[size_t(i)];
            QLineEdit* e = EditParam[size_t(i)];
            l->setText(p.ParamName);
            // Without a given length the field gets 32767, Qt's own default. The limit is set
            // before the text, so a default value is held to it as well.
            e->setMaxLength(p.MaxLength > 0 ? p.MaxLength : 32767);
            // Text already present wins over the bank's default: the stored values of an edited
            // account, or what the user typed before going back.
            if (e->text().isEmpty())
                e->setText(p.DefaultValue);
            // Values marked as encrypted are masked on screen.
            e->setEchoMode(p.Crypted ? QLineEdit::Password : QLineEdit::Normal);
            const bool sichtbar = !p.ParamName.isEmpty();
            l->setVisible(sichtbar);
            e->setVisible(sichtbar);
            // Holds the position of the last used row, not the number of rows: if only the first
            // and third parameter are named, it ends at 3.
            if (sichtbar)
                zeilen = i + 1;
        }
        // The table is indexed by that position: 1 gives a height of 75, 3 gives 125. The rows
        // keep their fixed places in the grid.
        GroupBoxHBCI->setFixedHeight(kGruppenHoehe[zeilen]);
        GroupBoxHBCI->setVisible(zeilen > 0);
        onlineZeitraum_ = ParseAccountSetup1ForOnlineZeitraum(antwort_, QString::fromLatin1(kZugangsArtHbciPlus));
        return zeilen > 0;
    } catch (const std::exception&) {
        // The exception is not shown itself; the caller reports the failure through the false.
        uFO_Statusanzeige03::Schliessen();
        return false;
    }
}

// Stops at the first field that fails, puts the cursor into it and names it in a message, so one
// problem is reported at a time.
bool TFO_KontoEinrichtung03::PruefeDaten()
{
    for (int i = 0; i < kOnlineParamAnzahl; ++i) {
        QLineEdit* e = EditParam[size_t(i)];
        const TOnlineParam& p = params_[size_t(i)];
        // Rows the bank did not name are hidden and need no value. An optional field is passed
        // over entirely, so its content is not tested for being a number either.
        if (e->isHidden() || p.Optional)
            continue;
        const QString name = LabelParam[size_t(i)]->text();
        if (e->text().isEmpty()) {
            e->setFocus();
            ui::showMessage({ ui::Icon::Error, QString(),
                QStringLiteral("Der Wert für das Feld ") + name + QStringLiteral(" muss vorhanden sein!") });
            return false;
        }
        bool zahl = false;
        e->text().toLongLong(&zahl);
        // Only parameters of type "nu" must be whole numbers: "12a" is refused. The value has to
        // fit into 64 bits, so a number of 20 digits without leading zeros is refused too.
        if (p.ParamType == QLatin1String("nu") && !zahl) {
            e->setFocus();
            ui::showMessage({ ui::Icon::Error, QString(),
                QStringLiteral("Der Wert für das Feld ") + name + QStringLiteral(" muss numerisch sein!") });
            return false;
        }
    }
    return true;
}

TOnlineParams TFO_KontoEinrichtung03::eingaben() const
{
    // Starts from the parameters parsed from the bank's answer, so type, length and flags are
    // kept; only name and value are replaced by what the rows show.
    TOnlineParams p = params_;
    for (int i = 0; i < kOnlineParamAnzahl; ++i) {
        p[size_t(i)].ParamName = LabelParam[size_t(i)]->text();
        p[size_t(i)].DefaultValue = EditParam[size_t(i)]->text().left(EditParam[size_t(i)]->maxLength());
    }
    return p;
}

// Sends the entries of pages 1 to 3 to the engine, which creates the account there. Whether it
// worked is read from the answer by ParseXmlAccountSetup2.
bool TFO_KontoEinrichtung03::KontoAnlegen()
{
    // Without an engine nothing can be created; returning here comes before the status display is
    // opened.
    if (!Paydrel)
        return false;
    // As in ZugangsartPruefenHBCIPLUS, the destructor takes the status display away however the
    // method ends.
    struct Schliessen
    {
        ~Schliessen() { uFO_Statusanzeige03::Schliessen(); }
    } schliessen;
    uFO_Statusanzeige03::Anzeigen(kBankrechner);
    QString antwort;
    try {
        antwort = Paydrel->execute(CreateXmlAccountSetup2(EditBLZ->text().trimmed(), EditKontonummer->text().trimmed(),
            QString::fromLatin1(kKontoTypGiro), QString::fromLatin1(kWaehrungEUR),
            QString::fromLatin1(kZugangsArtHbciPlus), EditKontoname->text(), eingaben()));
    } catch (const std::exception& e) {
        uFO_Statusanzeige03::Schliessen();
        ui::showMessage({ ui::Icon::Error, QString(),
            QStringLiteral("Fehler beim Anlegen des Kontos: \r\n") + QString::fromUtf8(e.what()) });
    }
    return ParseXmlAccountSetup2(antwort);
}

namespace uFO_KontoEinrichtung03 {

// Returns 1 after OK, 0 after a cancel and 255 after an exception, which is shown here and not
// passed on. The caller's variables are written only after OK, so a cancel leaves them untouched.
std::uint8_t KontoEinrichtungAnzeigen(
    bool bearbeiten, TBankverbindung& konto, QString& zugangsArt, TOnlineParams& params, int& onlineZeitraum)
{
    ui::WaitCursor sanduhr;
    try {
        TFO_KontoEinrichtung03 w;
        w.EditBLZ->setText(konto.BLZ);
        w.EditBankname->setText(konto.Bankname);
        w.EditKontoname->setText(konto.Bezeichnung);
        w.EditKontonummer->setText(konto.Kontonummer);
        w.EditKontoinhaber->setText(konto.Inhaber);
        if (bearbeiten) {
            w.CheckBoxAktiv->setChecked(konto.Aktiv);
            if (konto.Online) {
                w.ComboBoxVerarbeitung->setCurrentIndex(1);
                // Filled in before the bank is asked. BankparameterHolen writes defaults only into
                // empty fields, so these stored values survive it.
                for (int i = 0; i < kOnlineParamAnzahl; ++i)
                    w.EditParam[size_t(i)]->setText(params[size_t(i)].DefaultValue);
            } else {
                w.ComboBoxVerarbeitung->setCurrentIndex(0);
            }
            // an account with statement lines keeps its bank code and number
            if (DataModuleMain && konto.ID != 0
                && DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("count(ID)"),
                       QStringLiteral("MOV_BANKINGPAYMENTS"), QStringLiteral("BANKACCOUNT = :ID"),
                       { { QStringLiteral("ID"), konto.ID } })
                    > 0) {
                w.EditBLZ->setEnabled(false);
                w.EditKontonummer->setEnabled(false);
            }
        } else {
            w.CheckBoxAktiv->setChecked(true);
        }
        // Account 0 means none and is shown as an empty field; on the way back the empty text
        // converts to 0 again.
        w.EditFibuKonto->setText(konto.FibuKonto ? QString::number(konto.FibuKonto) : QString());
        w.setBLZSuche(konto.BLZSuche);
        w.ComboBoxVerarbeitung->setEnabled(true);
        // Has to be set before the window runs, because page 2 asks the engine. If it is null, an
        // online setup ends with the message that the bank did not answer.
        w.Paydrel = EngineErzeugen();
        // The constructor showed this page with empty fields; showing it again brings the buttons
        // in line with the values filled in since.
        w.SeiteZeigen(TFO_KontoEinrichtung03::SeiteBank);
        if (ui::execModal(w) != ui::DialogBase::mrOk)
            return 0;

        // Set for offline accounts too, as this wizard knows just the one access kind.
        zugangsArt = QString::fromLatin1(kZugangsArtHbciPlus);
        params = w.Parameter();
        konto.Aktiv = w.CheckBoxAktiv->isChecked();
        konto.Online = w.ComboBoxVerarbeitung->currentIndex() == 1;
        if (konto.Online) {
            // The rows on screen are the latest state: params then holds what the user typed, cut
            // to the length allowed for the field. For an offline account this step is left out.
            for (int i = 0; i < kOnlineParamAnzahl; ++i) {
                params[size_t(i)].ParamName = w.LabelParam[size_t(i)]->text();
                params[size_t(i)].DefaultValue
                    = w.EditParam[size_t(i)]->text().left(w.EditParam[size_t(i)]->maxLength());
            }
        }
        onlineZeitraum = w.OnlineZeitraum();
        konto.Bezeichnung = w.EditKontoname->text();
        // Trimmed like the values sent to the engine, so the caller gets the same bank code and
        // number the account was created with.
        konto.BLZ = w.EditBLZ->text().trimmed();
        konto.Bankname = w.EditBankname->text();
        konto.Kontonummer = w.EditKontonummer->text().trimmed();
        konto.Inhaber = w.EditKontoinhaber->text();
        // In edition 3 the field was disabled on page 2, and the caller's FiBu account then stays
        // as it was.
        if (w.EditFibuKonto->isEnabled())
            konto.FibuKonto = w.EditFibuKonto->text().toInt();
        return 1;
    } catch (const std::exception& e) {
        // The exception may have come while the status display was open, so it is closed before
        // the message appears.
        uFO_Statusanzeige03::Schliessen();
        ui::showMessage({ ui::Icon::Error, QString(),
            QStringLiteral("Fehler in KontoEinrichtungAnzeigen : ") + QString::fromUtf8(e.what()) });
        return 255;
    }
}

} // namespace uFO_KontoEinrichtung03

} // namespace banking
