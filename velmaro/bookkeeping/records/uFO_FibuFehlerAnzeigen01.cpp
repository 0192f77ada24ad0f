/*
 * Shows a description and a list of messages in a modal window and lets the user save the list as
 * text. FibuFehlerAnzeigen is the entry: it fills the label and the text field before the window
 * runs and turns the way it closed into a number. Saving passes the field's content to
 * ProtokollDateiSchreiben, which reports a failure itself. That function and ProtokollFeldAnlegen
 * are free functions and need nothing from this window class.
 */
#include "velmaro/bookkeeping/records/uFO_FibuFehlerAnzeigen01.h"

#include "platform/rtl/FileReplace.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <exception>

TFO_FibuFehlerAnzeigen01::TFO_FibuFehlerAnzeigen01(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_FibuFehlerAnzeigen01"));
    setWindowTitle(QStringLiteral("Fehler beim Fibu-Export..."));
    setSizeGripEnabled(true);
    resize(640, 480);
    auto* spalte = new QVBoxLayout(clientArea());
    auto* achtung = new QGroupBox(QStringLiteral(" Achtung "), clientArea());
    achtung->setObjectName(QStringLiteral("GroupBoxAchtung"));
    auto* la = new QVBoxLayout(achtung);
    LabelBeschreibung = new QLabel(achtung);
    LabelBeschreibung->setObjectName(QStringLiteral("LabelBeschreibung"));
    LabelBeschreibung->setWordWrap(true);
    la->addWidget(LabelBeschreibung);
    spalte->addWidget(achtung);
    MemoMeldungen = ProtokollFeldAnlegen(clientArea(), spalte, QStringLiteral(" Meldungen "),
        QStringLiteral("GroupBoxMeldungen"), QStringLiteral("MemoMeldungen"));

    ActionProtokollSpeichern = actions().add(QStringLiteral("ActionProtokollSpeichern"),
        QStringLiteral("Protokoll speichern..."), QKeySequence(), [this] { ActionProtokollSpeichernExecute(); });
    // Only this action sets mrOk in the window's code, which is how FibuFehlerAnzeigen tells it
    // from other ways of closing.
    ActionSchliessen = actions().add(
        QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"), Qt::Key_F12, [this] { setModalResult(mrOk); });
    ActionSchliessen->setToolTip(QStringLiteral("Klicken Sie hier, um dieses Anzeigefenster zu schließen."));
    addFooterButton(ActionProtokollSpeichern, QStringLiteral("ButtonProtokollSpeichern"));
    addFooterButton(ActionSchliessen, QStringLiteral("ButtonSchliessen"), true);
}

void TFO_FibuFehlerAnzeigen01::ActionProtokollSpeichernExecute()
{
    ui::FileRequest r;
    r.caption = QStringLiteral("Protokoll speichern...");
    r.fileName = QStringLiteral("Fibuexportfehler");
    r.filters
        = QStringList { QStringLiteral("Textdateien, (*.TXT) (*.txt)"), QStringLiteral("Alle Dateien, (*.*) (*)") };
    r.defaultSuffix = QStringLiteral("txt");
    r.overwritePrompt = true;
    r.parent = this;
    const QString datei = ui::saveFileName(r);
    // An empty name means no file was chosen, so nothing is written.
    if (datei.isEmpty())
        return;
    QByteArray text = MemoMeldungen->toPlainText().toUtf8();
    // The last line gets a line break if it lacks one: "a\nb" is written as "a\nb\n", while text
    // already ending in a break stays as it is. An empty list gives an empty file and not a blank
    // line.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    ProtokollDateiSchreiben(this, datei, text);
}

// The parent owns the group and the group owns the field, so the caller must not delete the
// returned pointer.
QPlainTextEdit* ProtokollFeldAnlegen(
    QWidget* eltern, QVBoxLayout* spalte, const QString& titel, const QString& gruppenName, const QString& feldName)
{
    auto* gruppe = new QGroupBox(titel, eltern);
    gruppe->setObjectName(gruppenName);
    auto* lg = new QVBoxLayout(gruppe);
    auto* feld = new QPlainTextEdit(gruppe);
    feld->setObjectName(feldName);
    feld->setLineWrapMode(QPlainTextEdit::NoWrap);
    feld->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    feld->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lg->addWidget(feld);
    spalte->addWidget(gruppe, 1);
    return feld;
}

bool ProtokollDateiSchreiben(QWidget* fenster, const QString& datei, const QByteArray& text)
{
    QString grund;
    // The reason is filled in by the call and shown unchanged as the message text.
    if (rtl::replaceFileContent(datei, text, &grund))
        return true;
    ui::MessageRequest m;
    m.icon = ui::Icon::Error;
    m.text = grund;
    m.parent = fenster;
    ui::showMessage(m);
    return false;
}

int FibuFehlerAnzeigen(const QString& beschreibung, const QStringList& zeilen)
{
    try {
        TFO_FibuFehlerAnzeigen01 fenster;
        fenster.LabelBeschreibung->setText(beschreibung);
        // Entries become rows by joining, so an entry that contains a line break takes up several
        // rows.
        fenster.MemoMeldungen->setPlainText(zeilen.join(u'\n'));
        return ui::execModal(fenster) == ui::DialogBase::mrOk ? 1 : 0;
    } catch (const std::exception&) {
        // Exceptions from building the window and from running it both end here, so callers get -1
        // and need no handler for standard exceptions.
        return -1;
    }
}
