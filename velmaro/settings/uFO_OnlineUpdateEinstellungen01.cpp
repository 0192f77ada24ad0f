/*
 * Lets the user set when the program looks for online updates and which proxy it uses, in a frame
 * of controls that sits inside a dialog. Laden copies a settings object into the controls and
 * Uebernehmen copies them back; the settings object's own Speichern is called only from the
 * dialog. The frame reports changes through geaendert, and the dialog uses that to decide whether
 * closing needs a question. The edition is read once when the dialog is built and decides whether
 * the proxy part is shown and taken over.
 */
#include "velmaro/settings/uFO_OnlineUpdateEinstellungen01.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/settings/uFO_OnlineUpdate01.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace {

// Position on screen to stored value; StartUpTexte must keep the same order. A stored 3 checks the
// second button, and checking the last button stores 1.
const int StartUpWerte[4] = { 0, 3, 2, 1 };
const char* const StartUpTexte[4] = {
    "  keine Prüfung",
    "  Automatische Prüfung (Hinweis bei Update u. neuem Release)",
    "  Automatische Prüfung (Hinweis bei Update)",
    "  immer Eingabeaufforderung zur Prüfung",
};

// An edition set in OnlineUpdateUmgebung wins, 0 included; a negative one means the program's own
// edition. Without Global or its Frontend the result is 2.
int aktuelleEdition()
{
    const int e = OnlineUpdateUmgebung().edition;
    if (e >= 0)
        return e;
    return Global && Global->Frontend ? Global->Frontend->Edition : 2;
}

} // namespace

TFR_OnlineUpdateEinstellungen01::TFR_OnlineUpdateEinstellungen01(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FR_OnlineUpdateEinstellungen01"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    RadioGroupStartUp
        = ui::make<QGroupBox>(this, QStringLiteral("RadioGroupStartUp"), QStringLiteral("Prüfung auf neue Updates:"));
    auto* rv = new QVBoxLayout(RadioGroupStartUp);
    for (int i = 0; i < 4; ++i) {
        RadioStartUp[i] = ui::make<QRadioButton>(RadioGroupStartUp,
            QStringLiteral("RadioStartUp%1").arg(StartUpWerte[i]), QString::fromUtf8(StartUpTexte[i]));
        rv->addWidget(RadioStartUp[i]);
        // toggled fires for the button that goes off as well as for the one that goes on, so one
        // click runs this twice. That does no harm, since Abhaengigkeiten works from the current
        // state and geaendert carries no value.
        connect(RadioStartUp[i], &QRadioButton::toggled, this, [this] {
            Abhaengigkeiten();
            emit geaendert();
        });
    }
    auto* intervall = new QHBoxLayout();
    LabelTagesintervall
        = ui::make<QLabel>(RadioGroupStartUp, QStringLiteral("LabelTagesintervall"), QStringLiteral("Tagesintervall:"));
    EditTagesintervall = ui::make<QSpinBox>(RadioGroupStartUp, QStringLiteral("EditTagesintervall"));
    EditTagesintervall->setRange(0, 999);
    intervall->addWidget(LabelTagesintervall);
    intervall->addWidget(EditTagesintervall);
    intervall->addWidget(ui::make<QLabel>(RadioGroupStartUp, QStringLiteral("LabelTagesintervallHinweis"),
        QStringLiteral("(0 = bei jedem Programmstart) ")));
    intervall->addStretch();
    rv->addLayout(intervall);
    v->addWidget(RadioGroupStartUp);
    connect(EditTagesintervall, &QSpinBox::valueChanged, this, &TFR_OnlineUpdateEinstellungen01::geaendert);

    CheckBoxProxy = ui::make<QCheckBox>(
        this, QStringLiteral("CheckBoxProxy"), QStringLiteral(" Internetverbindung: Proxyserver verwenden"));
    v->addWidget(CheckBoxProxy);
    GroupBoxProxy = ui::make<QGroupBox>(this, QStringLiteral("GroupBoxProxy"));
    auto* f = new QFormLayout(GroupBoxProxy);
    EditProxyServer = ui::make<QLineEdit>(GroupBoxProxy, QStringLiteral("EditProxyServer"));
    EditProxyUserID = ui::make<QLineEdit>(GroupBoxProxy, QStringLiteral("EditProxyUserID"));
    EditProxyPassword = ui::make<QLineEdit>(GroupBoxProxy, QStringLiteral("EditProxyPassword"));
    EditProxyPassword->setEchoMode(QLineEdit::Password);
    f->addRow(QStringLiteral("Proxy server :"), EditProxyServer);
    f->addRow(QStringLiteral("Proxy User ID :"), EditProxyUserID);
    f->addRow(QStringLiteral("Proxy password :"), EditProxyPassword);
    v->addWidget(GroupBoxProxy);
    v->addStretch();
    connect(CheckBoxProxy, &QCheckBox::toggled, this, [this] {
        Abhaengigkeiten();
        emit geaendert();
    });
    // textEdited reports typing only, so the setText calls in Laden do not count as changes by the
    // user.
    for (QLineEdit* e : { EditProxyServer, EditProxyUserID, EditProxyPassword })
        connect(e, &QLineEdit::textEdited, this, &TFR_OnlineUpdateEinstellungen01::geaendert);
}

// Gives the stored value, not the button's position. With no button checked, as after loading an
// unknown value into a new frame, the result is 2.
int TFR_OnlineUpdateEinstellungen01::StartUp() const
{
    for (int i = 0; i < 4; ++i)
        if (RadioStartUp[i]->isChecked())
            return StartUpWerte[i];
    return 2;
}

void TFR_OnlineUpdateEinstellungen01::Abhaengigkeiten()
{
    // The day interval matters only when some check is chosen, so value 0 greys it out. Its number
    // is kept and still taken over by Uebernehmen.
    const bool pruefen = StartUp() != 0;
    LabelTagesintervall->setEnabled(pruefen);
    EditTagesintervall->setEnabled(pruefen);
    GroupBoxProxy->setEnabled(CheckBoxProxy->isChecked());
}

void TFR_OnlineUpdateEinstellungen01::Laden(const TOnlineUpdate& u, int edition)
{
    // Blocks only the frame's own geaendert, so loading does not look like a change by the user.
    // The signals of the child controls still arrive and run Abhaengigkeiten.
    const QSignalBlocker b(this);
    for (int i = 0; i < 4; ++i)
        RadioStartUp[i]->setChecked(StartUpWerte[i] == u.StartUp);
    EditTagesintervall->setValue(u.Tagesintervall);
    CheckBoxProxy->setVisible(edition != 3);
    GroupBoxProxy->setVisible(edition != 3);
    // The check box has no stored value of its own: a non-empty server name stands for "use a
    // proxy". A user ID stored without a server is therefore not shown.
    const bool proxy = edition != 3 && !u.ProxyServer.isEmpty();
    CheckBoxProxy->setChecked(proxy);
    EditProxyServer->setText(proxy ? u.ProxyServer : QString());
    EditProxyUserID->setText(proxy ? u.ProxyUserID : QString());
    EditProxyPassword->setText(proxy ? u.ProxyPassword : QString());
    // Needed although the toggled handlers call it too: a control that already has the loaded
    // state sends no signal, and the enabling would stay as it was.
    Abhaengigkeiten();
}

void TFR_OnlineUpdateEinstellungen01::Uebernehmen(TOnlineUpdate& u, int edition) const
{
    // In edition 3 the proxy controls are hidden and loaded empty, so the stored proxy values are
    // left untouched instead of being overwritten with blanks. In other editions all three are
    // cleared first, so unchecking the box removes the old login along with the server.
    if (edition != 3) {
        u.ProxyServer.clear();
        u.ProxyUserID.clear();
        u.ProxyPassword.clear();
        if (CheckBoxProxy->isChecked()) {
            // Only the server name is trimmed; blanks in the user ID or password may belong to
            // them. A checked box with an empty server comes back unchecked at the next Laden.
            u.ProxyServer = EditProxyServer->text().trimmed();
            u.ProxyUserID = EditProxyUserID->text();
            u.ProxyPassword = EditProxyPassword->text();
        }
    }
    u.StartUp = static_cast<signed char>(StartUp());
    u.Tagesintervall = EditTagesintervall->value();
}

TFO_OnlineUpdateEinstellungen01::TFO_OnlineUpdateEinstellungen01(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_OnlineUpdateEinstellungen01"));
    setWindowTitle(QStringLiteral("Einstellungen Online-Update"));
    // Kept for the life of the dialog, so that Laden and Uebernehmen agree on whether the proxy
    // fields count.
    edition_ = aktuelleEdition();
    QWidget* client = clientArea();
    auto* v = new QVBoxLayout(client);
    auto* kopf = ui::make<QLabel>(client, QStringLiteral("LabelUeberschrift"),
        QStringLiteral("Legen Sie hier die Einstellungen für das Online-Update fest."));
    QFont f = kopf->font();
    f.setBold(true);
    kopf->setFont(f);
    v->addWidget(kopf);
    Frame = new TFR_OnlineUpdateEinstellungen01(client);
    v->addWidget(Frame, 1);
    QAction* ok = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11, [this] { setModalResult(mrOk); });
    QAction* ab = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        [this] { setModalResult(mrCancel); });
    addFooterButton(ok, QStringLiteral("ButtonOK"), true);
    addFooterButton(ab, QStringLiteral("ButtonAbbrechen"));
    if (Global && Global->OnlineUpdate)
        Frame->Laden(*Global->OnlineUpdate, edition_);
    setFixedSize(470, edition_ == 3 ? 290 : 403);
    // Connected after the first Laden, so Geaendert starts out false and turns true only through
    // later input.
    connect(Frame, &TFR_OnlineUpdateEinstellungen01::geaendert, this, [this] { Geaendert = true; });
}

void TFO_OnlineUpdateEinstellungen01::Speichern()
{
    // Without a settings object nothing is stored and Gespeichert stays false, so the dialog then
    // reports 0 even after OK.
    if (!Global || !Global->OnlineUpdate)
        return;
    Frame->Uebernehmen(*Global->OnlineUpdate, edition_);
    Global->OnlineUpdate->Speichern();
    Gespeichert = true;
    Geaendert = false;
}

// OK saves without asking, whether or not anything changed. Any other way of closing asks only
// when Geaendert is set: Yes saves and closes, No closes without saving, and every other answer
// keeps the dialog open.
void TFO_OnlineUpdateEinstellungen01::FormCloseQuery(int result, bool& canClose)
{
    if (result == mrOk) {
        Speichern();
        return;
    }
    if (!Geaendert)
        return;
    switch (ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
        QStringLiteral(
            "Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese Änderungen speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel), ui::NoButton, ui::NoButton, this })) {
    case ui::Yes:
        Speichern();
        break;
    case ui::No:
        break;
    default:
        canClose = false;
        break;
    }
}

int OnlineUpdateEinstellungen()
{
    try {
        TFO_OnlineUpdateEinstellungen01 d(ui::mainWindow());
        ui::execModal(d);
        // The result follows Gespeichert and not the button that closed the dialog: leaving with
        // "Abbrechen" and answering Yes to the question also gives 1.
        return d.Gespeichert ? 1 : 0;
    } catch (const std::exception&) {
        return 255;
    }
}
