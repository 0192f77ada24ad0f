#include "velmaro/output/uFO_SMSSchicken01.h"

#include "platform/net/HttpGet.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/output/uUN_Telefon.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextCursor>

#include <optional>
#include <stdexcept>

namespace output {

TFO_SMSSchicken01::TFO_SMSSchicken01(const TSMSVersand& versand, QWidget* parent)
    : ui::DialogBase(parent)
    , versand_(versand)
{
    setObjectName(QStringLiteral("TFO_SMSSchicken01"));
    setWindowTitle(QStringLiteral("SMS-Versand"));
    QWidget* c = clientArea();

    LabelHinweis = ui::make<QLabel>(c, QStringLiteral("LabelHinweis"), QStringLiteral("Geben Sie den SMS Text ein:"));
    LabelHinweis->setGeometry(12, 10, 360, 18);
    LabelEmpfaenger = ui::make<QLabel>(c, QStringLiteral("LabelEmpfaenger"), QStringLiteral("An:"));
    LabelEmpfaenger->setGeometry(12, 40, 50, 18);
    EditEmpfaenger = ui::make<QLineEdit>(c, QStringLiteral("EditEmpfaenger"));
    EditEmpfaenger->setGeometry(64, 38, 308, 22);
    EditEmpfaenger->setToolTip(QStringLiteral("Geben Sie hier die Mobilnummer|des Empfängers ein."));
    LabelText = ui::make<QLabel>(c, QStringLiteral("LabelText"), QStringLiteral("Text:"));
    LabelText->setGeometry(12, 70, 50, 18);
    MemoText = ui::make<QPlainTextEdit>(c, QStringLiteral("MemoText"));
    MemoText->setGeometry(64, 68, 308, 110);
    MemoText->setToolTip(QStringLiteral("Geben Sie hier den Text der SMS|ein (höchstens 160 Zeichen)."));
    // Enter moves on to the next field here too, so the text is one paragraph
    MemoText->setTabChangesFocus(true);
    MemoText->installEventFilter(this);
    connect(MemoText, &QPlainTextEdit::textChanged, this, [this] { MemoTextChange(); });
    setEnterAsTab(true);

    ActionSenden = FussAktion(*this, QStringLiteral("ActionSenden"), QStringLiteral("Senden"), Qt::Key_F11,
        QStyle::SP_DialogOkButton, QStringLiteral("Klicken Sie hier, um die|SMS zu senden."),
        [this] { ActionSendenExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, QStringLiteral("Klicken Sie hier, um das|Fenster zu schließen."),
        [this] { setModalResult(mrCancel); });

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionSenden, "RzBitBtnSenden" }, { ActionAbbrechen, "RzBitBtnAbbrechen" } });
    setFixedSize(384, 250);
}

void TFO_SMSSchicken01::FormShow()
{
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::runtime_error&) {
        // a footer picture that cannot be read leaves the gradient: the dialog works without it
    }
    if (EditEmpfaenger->text().isEmpty())
        EditEmpfaenger->setFocus();
    else
        MemoText->setFocus();
}

bool TFO_SMSSchicken01::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == MemoText && ereignis->type() == QEvent::KeyPress) {
        const auto* taste = static_cast<QKeyEvent*>(ereignis);
        if ((taste->key() == Qt::Key_Return || taste->key() == Qt::Key_Enter)
            && (taste->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    return ui::DialogBase::eventFilter(objekt, ereignis);
}

void TFO_SMSSchicken01::MemoTextChange()
{
    const QString t = MemoText->toPlainText();
    if (t.size() <= kMaxSMSZeichen)
        return;
    const QSignalBlocker still(MemoText);
    MemoText->setPlainText(t.left(kMaxSMSZeichen));
    MemoText->moveCursor(QTextCursor::End);
}

void TFO_SMSSchicken01::ActionSendenExecute()
{
    const bool sanduhr = ui::ScreenCursor::current() == ui::ScreenCursor::Default;
    std::optional<ui::WaitCursor> cursor;
    if (sanduhr)
        cursor.emplace();
    // the request carries the password: it is never shown; a gateway that cannot be
    // reached or refuses leaves the dialog open without a message
    const QUrl url = SMSAnfrage(versand_, EditEmpfaenger->text(), MemoText->toPlainText());
    if (!url.isValid() || url.isEmpty())
        return;
    const net::HttpAntwort antwort = net::httpGet(url);
    if (!antwort.ok)
        return;
    QString text = QString::fromUtf8(antwort.body);
    if (!versand_.Passwort.isEmpty())
        text.replace(versand_.Passwort, QStringLiteral("***"));
    cursor.reset();
    ui::showMessage({ ui::Icon::None, QStringLiteral("SMS-Versand"), text, ui::buttons(ui::Ok) });
}

void SMSSenden(const QString& empfaenger)
{
    if (!Global || !Global->SMSVersand)
        return;
    try {
        TFO_SMSSchicken01 f(*Global->SMSVersand);
        if (!empfaenger.isEmpty())
            f.EditEmpfaenger->setText(empfaenger);
        ui::execModal(f);
    } catch (const std::exception&) {
        // the message is simply not sent; the dialog and the cursor are released
    }
}

} // namespace output
