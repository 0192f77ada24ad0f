/*
 * Asks for the administrator's password and tries it at once on the caller's connection.
 * NeuesPasswortEingeben runs the dialog modally; OK closes the connection, sets the
 * administrator's name and the typed password and connects again. Only a successful login ends the
 * dialog with mrOk, while a failed one shows a message and leaves it open for another try. The
 * name and password set by a failed try are not put back on cancel.
 */
#include "velmaro/dbadmin/uFormUpdateNeuesKennwort.h"

#include "platform/fb/Connection.h"
#include "platform/fb/ServerFacts.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/widgets/GradientPanel.h"

#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace dbadmin {

namespace {
}

QString falschesKennwortText(const QString& benutzer)
{
    return "Die Anmeldung an der Datenbank war nicht erfolgreich.\r\nBitte geben Sie das Kennwort für den Benutzer '"
        + benutzer + "' ein.\r\nWenn nötig, erfragen Sie das Kennwort bei ihrem Administrator.";
}

TFormUpdateNeuesKennwort::TFormUpdateNeuesKennwort(
    fb::Connection& verbindung, const UpdateLayout& layout, QWidget* parent)
    : ui::DialogBase(parent)
    , verbindung_(verbindung)
{
    setObjectName("FormUpdateNeuesKennwort");
    setWindowTitle(QStringLiteral("Neues Kennwort"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint);

    auto* form = new QFormLayout(clientArea());
    EditName = new QLineEdit(QString::fromLatin1(fb::kAdministrator), clientArea());
    EditName->setObjectName("EditName");
    EditName->setReadOnly(true);
    QPalette grau = EditName->palette();
    grau.setColor(QPalette::Base, QColor(0xe0, 0xe0, 0xe0));
    EditName->setPalette(grau);
    EditName->setToolTip(
        QStringLiteral("In diesem Feld wird der Login-Name|des Interbase/Firebird-Administrators|angezeigt."));
    // The name can still be clicked, for instance to copy it, but the Tab key passes over it.
    EditName->setFocusPolicy(Qt::ClickFocus);
    EditPassword = new QLineEdit(clientArea());
    EditPassword->setObjectName("EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setToolTip(QStringLiteral("Geben Sie in dieses Feld das Kennwort|für den "
                                            "Firebird/Interbase-Administrators|bei Ihrem Datenbankserver ein."));
    form->addRow(QStringLiteral("Name:"), EditName);
    form->addRow(QStringLiteral("Kennwort:"), EditPassword);

    ActionOK
        = actions().add("ActionOK", QStringLiteral("&OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionAbbrechen = actions().add("ActionAbbrechen", QStringLiteral("&Abbrechen"), QKeySequence(Qt::Key_F12),
        [this] { ActionAbbrechenExecute(); });
    addFooterButton(ActionOK, "ButtonOK", true);
    addFooterButton(ActionAbbrechen, "ButtonAbbrechen");
    // The picture needs three things: the layout wants it, names a file, and that file exists.
    // Otherwise the footer gets the layout's gradient.
    if (layout.showFooterImage && !layout.fileFooterImage.isEmpty() && QFile::exists(layout.fileFooterImage)) {
        footer()->setPicture(QPixmap(layout.fileFooterImage), ui::GradientPanel::PictureStyle::Stretch);
    } else {
        footer()->setGradient(layout.footerStart, layout.footerEnde, layout.footerRichtung);
    }
    setEnterAsTab(true);
    setFixedSize(sizeHint().expandedTo(QSize(360, 150)));
}

void TFormUpdateNeuesKennwort::FormShow()
{
    EditPassword->setFocus();
}

void TFormUpdateNeuesKennwort::ActionOKExecute()
{
    // An empty password is not tried: the dialog stays open without a message and the connection
    // is left untouched.
    if (EditPassword->text().isEmpty())
        return;
    // Name and password take effect only at a login, so a connection that is still open has to be
    // closed before they are changed.
    verbindung_.disconnect();
    verbindung_.setUserName(QString::fromLatin1(fb::kAdministrator));
    verbindung_.setPassword(EditPassword->text());
    try {
        // A refused login arrives as an exception. The return in the handler skips setModalResult,
        // which is what keeps the dialog open.
        datenbankVerbinden(verbindung_);
    } catch (const std::exception&) {
        ui::MessageRequest r;
        r.icon = ui::Icon::Error;
        r.caption = QStringLiteral("Falsche Kennwort...");
        r.text = falschesKennwortText(QString::fromLatin1(fb::kAdministrator));
        r.parent = this;
        ui::showMessage(r);
        return;
    }
    setModalResult(mrOk);
}

void TFormUpdateNeuesKennwort::ActionAbbrechenExecute()
{
    setModalResult(mrCancel);
}

bool NeuesPasswortEingeben(fb::Connection& verbindung, const UpdateLayout& layout)
{
    // The form keeps only a reference to the connection, so the connection must outlive the
    // dialog; the login made in the dialog remains after the form is gone.
    TFormUpdateNeuesKennwort form(verbindung, layout);
    return ui::execModal(form) == ui::DialogBase::mrOk;
}

} // namespace dbadmin
