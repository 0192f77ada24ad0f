/*
 * Lets the user pick the computer the database server runs on. ServerWaehlen fills the list from
 * the network neighbourhood and opens the dialog unless a single computer is found and passes the
 * check. The edit field holds the answer: list clicks and the browse dialog write into it, and OK
 * and the connection test read it. Both go through ServerAufDienstUeberpruefen, which asks for the
 * service first and tries the port when that gives 254 or 255. A failed check on OK can be
 * overruled by the user.
 */
#include "velmaro/core/server/uFormServerWaehlen.h"

#include "platform/fb/ServerFacts.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/server/uNetworks.h"
#include "velmaro/core/server/uServerFunktionen.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Callers that only inform take the default OK button and ignore the result; the questions pass
// their own buttons and act on the one returned.
ui::Button meldung(const QString& text, const QString& caption = {}, ui::Icon icon = ui::Icon::None,
    unsigned knoepfe = ui::buttonBit(ui::Ok))
{
    ui::MessageRequest r;
    r.icon = icon;
    r.caption = caption;
    r.text = text;
    r.buttons = knoepfe;
    return ui::showMessage(r);
}

} // namespace

TFormServerWaehlen::TFormServerWaehlen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormServerWaehlen"));
    setWindowTitle(QStringLiteral("Server wählen"));
    QWidget* client = clientArea();
    client->setFixedSize(380, 300);

    RzGroupBox1 = ui::make<QGroupBox>(client, QStringLiteral("RzGroupBox1"));
    RzGroupBox1->setTitle(QStringLiteral("Datenbank-Server"));
    RzGroupBox1->setGeometry(8, 8, 364, 284);
    Label3 = ui::make<QLabel>(RzGroupBox1, QStringLiteral("Label3"),
        QStringLiteral("Geben Sie bitte die IP-Adresse des Servers an, auf dem die Serverversion von Parvelin "
                       "installiert ist."));
    Label3->setWordWrap(true);
    Label3->setGeometry(12, 22, 340, 40);
    Label2 = ui::make<QLabel>(RzGroupBox1, QStringLiteral("Label2"), QStringLiteral("gefundene Server:"));
    Label2->setGeometry(12, 68, 340, 18);
    ListBoxServer = ui::make<QListWidget>(RzGroupBox1, QStringLiteral("ListBoxServer"));
    ListBoxServer->setGeometry(12, 88, 250, 130);
    Label1 = ui::make<QLabel>(RzGroupBox1, QStringLiteral("Label1"), QStringLiteral("IP-Adresse:"));
    Label1->setGeometry(12, 228, 340, 18);
    RzButtonEditIP = ui::make<QLineEdit>(RzGroupBox1, QStringLiteral("RzButtonEditIP"));
    RzButtonEditIP->setGeometry(12, 248, 250, 22);

    ActionComputerSuchen
        = new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Durchsuchen..."), this);
    ActionComputerSuchen->setObjectName(QStringLiteral("ActionComputerSuchen"));
    RzButtonEditIP->addAction(ActionComputerSuchen, QLineEdit::TrailingPosition);
    connect(ActionComputerSuchen, &QAction::triggered, this, [this] { ActionComputerSuchenExecute(); });

    ActionSuchen = actions().add(
        QStringLiteral("ActionSuchen"), QStringLiteral("Suchen"), QKeySequence(), [this] { ActionSuchenExecute(); });
    ActionTesteVerbindung = actions().add(QStringLiteral("ActionTesteVerbindung"), QStringLiteral("Verbindungstest"),
        QKeySequence(), [this] { ActionTesteVerbindungExecute(); });
    // The edit starts empty, so the test starts disabled; the textChanged connection at the end of
    // the constructor switches it with the text from then on.
    actions().setEnabled(ActionTesteVerbindung, false);
    ActionOK = FussAktion(*this, QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11,
        QStyle::SP_DialogOkButton, {}, [this] { ActionOKExecute(); });
    // Ends with mrAbort because FormCloseQuery lets that result pass without a question.
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, {}, [this] { setModalResult(mrAbort); });

    // the search button beside the list; the connection test stays hidden
    auto* suchen = new QPushButton(ActionSuchen->text(), RzGroupBox1);
    suchen->setObjectName(QStringLiteral("RzBitBtn1"));
    suchen->setGeometry(272, 88, 80, 26);
    connect(suchen, &QPushButton::clicked, ActionSuchen, &QAction::trigger);
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionOK, "RzBitBtn15" }, { ActionAbbrechen, "RzBitBtnSchliessen" } });

    // A click must copy the name, since the result is read from the edit and not from the list's
    // selection.
    connect(ListBoxServer, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { RzButtonEditIP->setText(item->text()); });
    connect(RzButtonEditIP, &QLineEdit::textChanged, this,
        [this](const QString& t) { actions().setEnabled(ActionTesteVerbindung, !t.isEmpty()); });
}

void TFormServerWaehlen::FormShow()
{
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::runtime_error&) {
        // an unreadable footer picture must not keep anyone from choosing the server: the
        // gradient stays in its place
        ImageFooter->hide();
        RzBackgroundFrameFooter->show();
    }
}

// The constructor of the neighbourhood does the search and can throw. The list is cleared only
// after that, so a failed search leaves the old entries standing.
void TFormServerWaehlen::QVServerSuchen()
{
    TNetworkNeighborhood nachbarschaft;
    QStringList namen;
    nachbarschaft.ListComputers(namen);
    ListBoxServer->clear();
    ListBoxServer->addItems(namen);
}

void TFormServerWaehlen::ActionSuchenExecute()
{
    ui::WaitCursor warten;
    QVServerSuchen();
    if (ListBoxServer->count() == 0)
        meldung(QStringLiteral("Es wurde kein Computer im Netzwerk gefunden, auf dem die Server-Version installiert "
                               "ist.\n\r\n\rStellen Sie sicher, das die Server-Version auf einem Computer installiert "
                               "ist\n\rund der TCP-IP Port:5143 nicht durch eine Firewall gesperrt ist.\n\r\n\rLiefert "
                               "die Suche dennoch kein Ergebnis, tragen Sie Computernamen oder IP-Adresse bitte direkt "
                               "ein."));
}

void TFormServerWaehlen::ActionComputerSuchenExecute()
{
    QStringList namen;
    {
        // The enclosing block ends the wait cursor before the dialog opens and waits for the user.
        ui::WaitCursor warten;
        TNetworkNeighborhood nachbarschaft;
        nachbarschaft.ListComputers(namen);
    }
    // The groups are simply joined, so a computer named in the settings and also announced through
    // Avahi would otherwise stand here twice.
    namen.removeDuplicates();
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("JvComputerNameDialog1"));
    dialog.setWindowTitle(QStringLiteral("Datenbank-Server suchen..."));
    auto* layout = new QVBoxLayout(&dialog);
    auto* liste = ui::make<QListWidget>(&dialog, QStringLiteral("ListBoxComputer"));
    liste->addItems(namen);
    layout->addWidget(liste);
    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    knoepfe->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(knoepfe);
    connect(knoepfe, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(liste, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    // Accepting with no current entry, for instance when the list is empty, leaves the edit as it
    // was.
    if (ui::execModal(dialog) == QDialog::Accepted && liste->currentItem())
        RzButtonEditIP->setText(liste->currentItem()->text());
}

// Reports the result only: the dialog stays open, and a later OK runs the check again.
void TFormServerWaehlen::ActionTesteVerbindungExecute()
{
    ui::WaitCursor warten;
    meldung(uFormServerWaehlen::ServerAufDienstUeberpruefen(RzButtonEditIP->text())
            ? QStringLiteral("Verbindung in Ordnung")
            : QStringLiteral("Verbindung konnte nicht hergestellt werden"));
}

// Closes with mrOk after a passed check or after a Yes to saving anyway. An empty field or a No
// leaves the dialog open with its text unchanged, so the user can correct it.
void TFormServerWaehlen::ActionOKExecute()
{
    if (RzButtonEditIP->text().isEmpty())
        return;
    ui::WaitCursor warten;
    if (uFormServerWaehlen::ServerAufDienstUeberpruefen(RzButtonEditIP->text())) {
        setModalResult(mrOk);
        return;
    }
    const ui::Button b = meldung(
        QStringLiteral("Auf dem angebenen Computer wurde keine Server-Installation gefunden.\n\r\n\rStellen Sie "
                       "sicher, dass die Server-Version auf dem Computer installiert ist\n\rund der TCP-IP Port:5143 "
                       "nicht durch eine Firewall gesperrt ist.\n\r\n\rWollen Sie trotzdem speichern?"),
        QStringLiteral("Achtung..."), ui::Icon::Question, ui::buttons(ui::Yes, ui::No));
    if (b == ui::Yes)
        setModalResult(mrOk);
}

// The asking branches set canClose to false, because this attempt to close is given up whatever
// the answer. Yes and No then set mrOk or mrAbort, results that the check at the top lets through
// without asking again; Cancel sets no result and the dialog stays.
void TFormServerWaehlen::FormCloseQuery(int result, bool& canClose)
{
    // OK and "Abbrechen" end the dialog themselves; any other way asks
    if (result == mrOk || result == mrAbort)
        return;
    const ui::Button b = meldung(
        QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese Änderungen "
                       "speichern?"),
        QStringLiteral("Daten wurden geändert..."), ui::Icon::Question, ui::buttons(ui::Yes, ui::No, ui::Cancel));
    if (b == ui::Yes) {
        canClose = false;
        setModalResult(mrOk);
    } else if (b == ui::No) {
        canClose = false;
        setModalResult(mrAbort);
    } else {
        canClose = false;
    }
}

namespace uFormServerWaehlen {

bool ServerAufDienstUeberpruefen(const QString& name)
{
    // 0 settles it without touching the port. 254 and 255 leave the question open: in the tests of
    // the connection check they stand for a service that is not installed and a service manager
    // that cannot be opened, so here the port decides. Another code, such as 253, counts as no
    // server.
    const int r = IsServiceInstalledNT(name, QString::fromLatin1(winsys::DBServerService));
    if (r == 0)
        return true;
    if (r == 254 || r == 255)
        return IsPortOpen(name, fb::kServerPort);
    return false;
}

QString ServerWaehlen()
{
    ui::WaitCursor warten;
    TFormServerWaehlen form;
    form.QVServerSuchen();
    // The count is tested first, so no computer is checked when the list holds none or several;
    // with two the dialog opens at once and shows both. A single computer that fails the check is
    // also left in the list for the user to decide.
    if (form.ListBoxServer->count() == 1 && ServerAufDienstUeberpruefen(form.ListBoxServer->item(0)->text()))
        return form.ListBoxServer->item(0)->text();
    // Any result other than mrOk falls through to the empty string, which stands for cancelled.
    if (ui::execModal(form) == TFormServerWaehlen::mrOk)
        return form.RzButtonEditIP->text();
    return {};
}

} // namespace uFormServerWaehlen
