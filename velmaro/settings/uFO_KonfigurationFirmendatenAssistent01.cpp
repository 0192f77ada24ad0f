/*
 * Builds the three-page set-up wizard and steers it from page to page. The constructor creates the
 * pages in the order they are shown, worded by edition, and ties the company page to the company
 * query of the data module passed in. The caller opens that query first and keeps the module alive
 * longer than the wizard. Going forward from the company page depends on its check, and a page
 * change adjusts the Cancel and Help buttons. The code here posts and commits nothing itself; the
 * caller saves or discards according to the modal result.
 */
#include "velmaro/settings/uFO_KonfigurationFirmendatenAssistent01.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/data/DataSource.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uFirmendatenSeite.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The page has no parent yet; addPage hands it to the wizard, which then owns it.
QWizardPage* seite(const QString& name, const QString& titel, const QString& untertitel)
{
    auto* p = new QWizardPage;
    p->setObjectName(name);
    p->setTitle(titel);
    p->setSubTitle(untertitel);
    return p;
}

// Installs the page's layout, so it may run only once per page: Qt refuses a second layout on the
// same widget. The bank page later casts its layout back to QVBoxLayout and relies on this type.
QLabel* text(QWizardPage* p, const QString& t)
{
    auto* l = new QLabel(t, p);
    l->setWordWrap(true);
    l->setTextFormat(Qt::RichText);
    auto* v = new QVBoxLayout(p);
    v->addWidget(l);
    return l;
}

const QString kWillkommen = QStringLiteral(
    "<p>Mit wenigen Schritten erfassen Sie hier die wichtigsten Angaben zu Ihrer Firma. Sie können sie "
    "jederzeit im Bereich \"Meine Firma\" ändern.</p>"
    "<p>Der Assistent fragt auch nach Ihrem Finanzamt und Ihrer Steuernummer.</p>");

} // namespace

TFO_KonfigurationFirmendatenAssistent01::TFO_KonfigurationFirmendatenAssistent01(
    TFO_KonfigurationFirmendatenDM& dm, QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("FO_KonfigurationFirmendatenAssistent01"));
    setWindowTitle(QStringLiteral("Einrichtungs-Assistent"));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Zurück"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Weiter >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Fertig stellen"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Abbrechen"));
    setButtonText(QWizard::HelpButton, QStringLiteral("&Hilfe"));
    // Without Global or its Frontend the flag stays false, so the wizard uses the general wording
    // and leaves the bank button enabled after an account was set up.
    edition3_ = Global && Global->Frontend && Global->Frontend->Edition == 3;

    // welcome
    QWizardPage* start = nullptr;
    if (edition3_) {
        start = seite(QStringLiteral("JvWizardWelcomePageStart"), QStringLiteral("Ersteinrichtungs-Assistent"),
            QStringLiteral("Bevor Sie den Bereich \"Meine Firma\"  nutzen können, werden einige Angaben benötigt..."));
        text(start,
            QStringLiteral("<h3>Herzlich Willkommen im Bereich \"Meine Firma\"</h3>") + kWillkommen
                + QStringLiteral("<p>Anschließend können Sie Ihr Girokonto für den Online- oder Offline-Betrieb "
                                 "einrichten.</p><p>Viel Erfolg mit Ofisbrev 2007! Klicken Sie auf \"Weiter\", "
                                 "um zu beginnen.</p>"));
    } else {
        start = seite(QStringLiteral("JvWizardWelcomePageStartVelmaro"), QStringLiteral("Ersteinrichtungs-Assistent"),
            QStringLiteral("Bevor Sie den neuen Mandanten nutzen können, werden einige Angaben benötigt..."));
        text(start,
            QStringLiteral("<h3>Herzlich Willkommen im Einrichtungs-Assistenten!</h3>") + kWillkommen
                + QStringLiteral("<p>Viel Erfolg mit Velmaro! Klicken Sie auf \"Weiter\", um zu beginnen.</p>"));
    }
    // QWizard goes to the next higher page id by default and addPage hands out rising ids, so the
    // order of the addPage calls is the order of the pages.
    SeiteStart = addPage(start);

    // the company
    QWizardPage* firma = seite(QStringLiteral("JvWizardInteriorPageFirmendaten"), QStringLiteral("Ihre Firma"),
        QStringLiteral("Bitte geben Sie hier nun Ihre Firmendaten ein. Die markierten Felder sind Pflichteingaben."));
    Firmendaten = new TFirmendatenSeite(dm, new ui::DataSource(*dm.IBOQueryBAS_COMPANY, this), firma);
    Firmendaten->setObjectName(QStringLiteral("FirmendatenSeite"));
    auto* v = new QVBoxLayout(firma);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(Firmendaten);
    Firmendaten->setMinimumSize(690, 558);
    Firmendaten->MarkierePflichtfelder();
    SeiteFirmendaten = addPage(firma);

    // the own bank accounts
    QWizardPage* bank = nullptr;
    if (edition3_) {
        bank = seite(QStringLiteral("JvWizardInteriorPageBankverbindung"), QStringLiteral("Bankverbindung"),
            QStringLiteral("Klicken Sie auf \"Einrichten\" um Ihre Bankverbindung zu definieren."));
        text(bank,
            QStringLiteral("<h3>Ihr Firmenkonto in \"Ofisbrev 2007\"</h3><p>Ihr Girokonto können Sie online oder "
                           "offline führen: Kontoauszüge holen Sie online ab und ordnen die Umsätze mit dem "
                           "Zuordnungs-Assistenten zu. Für den Online-Betrieb ist eine Internetverbindung "
                           "nötig.</p>"));
        ButtonBank = new QPushButton(QStringLiteral("Eigenes Bankkonto einrichten..."), bank);
        ButtonBank->setObjectName(QStringLiteral("ActionPaydrel"));
    } else {
        bank = seite(QStringLiteral("JvWizardInteriorPageBankverbindungVelmaro"), QStringLiteral("Bankverbindung"),
            QStringLiteral("Klicken Sie auf \"Einrichten\" um Ihre Bankverbindungen zu definieren."));
        text(bank,
            QStringLiteral("<h3>Ihre Firmenkonten in \"Velmaro\"</h3><p>Ihre Firmenkonten können Sie online oder "
                           "offline führen: Kontoauszüge holen Sie online ab und ordnen die Umsätze mit dem "
                           "Zuordnungs-Assistenten zu. Für den Online-Betrieb ist das Zusatzmodul Banking "
                           "nötig.</p>"));
        ButtonBank = new QPushButton(QStringLiteral("Eigene Bankkonten einrichten..."), bank);
        ButtonBank->setObjectName(QStringLiteral("ActionBankingEinstellungenZeigenVelmaro"));
    }
    // Both branches ran text() on this page, so the layout exists and is a QVBoxLayout. The
    // stretch takes the spare height and keeps the button directly below the text.
    static_cast<QVBoxLayout*>(bank->layout())->addWidget(ButtonBank, 0, Qt::AlignLeft);
    static_cast<QVBoxLayout*>(bank->layout())->addStretch();
    bank->setFinalPage(true);
    SeiteBank = addPage(bank);
    connect(ButtonBank, &QPushButton::clicked, this, [this] { bankEinrichten(); });
    connect(this, &QWizard::currentIdChanged, this, [this](int id) { seiteGewechselt(id); });
    Firmendaten->Anzeigen();
}

// Both states are set anew at a page change, so going back from the bank page to the company page
// enables Cancel again and greys Help.
void TFO_KonfigurationFirmendatenAssistent01::seiteGewechselt(int id)
{
    // the bank page is the last one: it ends with "Fertig stellen", not with "Abbrechen"
    button(QWizard::CancelButton)->setEnabled(id != SeiteBank);
    button(QWizard::HelpButton)->setEnabled(id != SeiteFirmendaten);
}

bool TFO_KonfigurationFirmendatenAssistent01::event(QEvent* e)
{
    // the edition layout is applied again whenever the window is activated
    if (e->type() == QEvent::WindowActivate)
        ContainerAktionBeiFocuswechsel(this, true);
    return QWizard::event(e);
}

bool TFO_KonfigurationFirmendatenAssistent01::validateCurrentPage()
{
    // QWizard calls this for Next and Finish but not for Back, so the user can return to the
    // welcome page with incomplete fields. A failed check returns before the base class is asked,
    // and the company page stays open.
    if (currentId() == SeiteFirmendaten && !Firmendaten->Pruefen())
        return false;
    return QWizard::validateCurrentPage();
}

void TFO_KonfigurationFirmendatenAssistent01::bankEinrichten()
{
    auto& zeigen = KonfigurationFirmendatenDienste().BankingEinstellungenZeigen;
    // An unset service counts as not set up: the click does nothing and the button stays enabled.
    // Outside edition 3 it also stays enabled after a success, so further accounts can be added.
    const bool eingerichtet = zeigen && zeigen();
    // the single own account is set up at most once per run
    if (edition3_ && eingerichtet)
        ButtonBank->setEnabled(false);
}

int AssistentDialogZeigen(TFO_KonfigurationFirmendatenDM& dm)
{
    // A fresh wizard per call starts at the welcome page again, also after a refused save. It is
    // destroyed on return, before the caller's module.
    TFO_KonfigurationFirmendatenAssistent01 w(dm);
    return ui::execModal(w);
}
