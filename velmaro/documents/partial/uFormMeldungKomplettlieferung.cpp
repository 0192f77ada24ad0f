/*
 * Asks how an order is to be turned into a delivery note and invoice, and returns the answer as a
 * number from 0 to 4. The function at the end builds the dialog, runs it modally and reads
 * Auswahl, which the dialog's two actions set. The constructor restores the ticks of the last use
 * from an ini file and the destructor writes them back, so both must use the same keys. In
 * between, freigeben keeps the check boxes' enabled state in step with the choice, and the
 * continue action relies on that state when it works out the result.
 */
#include "velmaro/documents/partial/uFormMeldungKomplettlieferung.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// The trailing slash makes this a QSettings group, so the keys appended to it share one section of
// the ini file.
const QString Gruppe = QStringLiteral("FormMeldungKomplettlieferung/");

// Word wrap with a vertical Minimum policy keeps the layout from squeezing the label below its
// size hint. The parent owns the label.
QLabel* erklaerung(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setIndent(20);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return l;
}

} // namespace

QString TFormMeldungKomplettlieferung::Einstellungsdatei()
{
    return FensterEinstellungsDatei(QStringLiteral("QVFormMain.ini"));
}

TFormMeldungKomplettlieferung::TFormMeldungKomplettlieferung(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormMeldungKomplettlieferung"));
    setWindowTitle(QStringLiteral("Auswahl..."));
    setFixedSize(434, 344);
    auto* haupt = new QVBoxLayout(clientArea());
    auto* gruppe = new QGroupBox(QStringLiteral("Lieferschein / Rechnung erstellen..."), clientArea());
    auto* g = new QVBoxLayout(gruppe);
    g->setSpacing(3);
    RzRadioButtonKomplett
        = ui::make<QRadioButton>(gruppe, QStringLiteral("RzRadioButtonKomplett"), QStringLiteral("1:1-Verarbeitung"));
    g->addWidget(RzRadioButtonKomplett);
    g->addWidget(erklaerung(gruppe,
        QStringLiteral("Wenn Sie diese Option wählen, wird aus dem ausgewählten Auftrag ein einziger Lieferschein "
                       "sowie auf Wunsch eine einzige Rechnung erzeugt.")));
    RzCheckBoxLS
        = ui::make<QCheckBox>(gruppe, QStringLiteral("RzCheckBoxLS"), QStringLiteral("Lieferschein erstellen..."));
    RzCheckBoxLSP
        = ui::make<QCheckBox>(gruppe, QStringLiteral("RzCheckBoxLSP"), QStringLiteral("Lieferschein drucken..."));
    RzCheckBoxRE = ui::make<QCheckBox>(gruppe, QStringLiteral("RzCheckBoxRE"), QStringLiteral("Rechnung erstellen..."));
    for (QCheckBox* b : { RzCheckBoxLS, RzCheckBoxLSP, RzCheckBoxRE }) {
        b->setStyleSheet(QStringLiteral("QCheckBox { margin-left: 20px; }"));
        g->addWidget(b);
    }
    RzRadioButtonTeil = ui::make<QRadioButton>(
        gruppe, QStringLiteral("RzRadioButtonTeil"), QStringLiteral("Teil- / Sammellieferschein erstellen..."));
    g->addWidget(RzRadioButtonTeil);
    g->addWidget(erklaerung(gruppe,
        QStringLiteral("Wenn Sie diese Option wählen, können aus den Positionen des ausgewählten  Auftrags mehrere "
                       "Rechnungen erzeugt werden.")));
    g->addWidget(erklaerung(gruppe,
        QStringLiteral(
            "Weiterhin ist es ebenfalls möglich, eine Sammelrechnung aus mehreren Aufträgen zu erstellen.")));
    haupt->addWidget(gruppe);

    ActionWeiter = actions().add(QStringLiteral("ActionWeiter"), QStringLiteral("Weiter..."), QKeySequence(Qt::Key_F11),
        [this] { ActionWeiterExecute(); });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            // Set before the dialog ends, because the caller reads Auswahl and ignores the modal
            // result.
            Auswahl = 0;
            setModalResult(mrCancel);
        });
    addFooterButton(ActionWeiter, QStringLiteral("RzBitBtnWeiter"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setSizeGripEnabled(false);

    // the states of the last use, else the defaults
    QSettings s(Einstellungsdatei(), QSettings::IniFormat);
    // With nothing stored, the defaults are one-to-one processing with note and invoice ticked and
    // printing off, so continuing at once yields 2.
    const bool teil = s.value(Gruppe + QStringLiteral("Teil"), false).toBool();
    (teil ? RzRadioButtonTeil : RzRadioButtonKomplett)->setChecked(true);
    RzCheckBoxLS->setChecked(s.value(Gruppe + QStringLiteral("LS"), true).toBool());
    RzCheckBoxLSP->setChecked(s.value(Gruppe + QStringLiteral("LSP"), false).toBool());
    RzCheckBoxRE->setChecked(s.value(Gruppe + QStringLiteral("RE"), true).toBool());
    // The handlers below listen to clicked, which setChecked does not emit, so the restored states
    // need this explicit call.
    freigeben();
    for (QRadioButton* r : { RzRadioButtonKomplett, RzRadioButtonTeil })
        connect(r, &QRadioButton::clicked, this, [this] { freigeben(); });
    connect(RzCheckBoxLS, &QCheckBox::clicked, this, [this] { freigeben(); });
}

// Runs however the dialog was closed, so the ticks are kept after a cancel too. The buttons can
// still be read here, since QWidget deletes its children only after this body.
TFormMeldungKomplettlieferung::~TFormMeldungKomplettlieferung()
{
    QSettings s(Einstellungsdatei(), QSettings::IniFormat);
    s.setValue(Gruppe + QStringLiteral("Teil"), RzRadioButtonTeil->isChecked());
    s.setValue(Gruppe + QStringLiteral("LS"), RzCheckBoxLS->isChecked());
    s.setValue(Gruppe + QStringLiteral("LSP"), RzCheckBoxLSP->isChecked());
    s.setValue(Gruppe + QStringLiteral("RE"), RzCheckBoxRE->isChecked());
}

// Disabling a box leaves its tick in place, so switching back brings the earlier choice back.
// Whoever reads a dependent box must therefore check isEnabled as well.
void TFormMeldungKomplettlieferung::freigeben()
{
    const bool komplett = RzRadioButtonKomplett->isChecked();
    RzCheckBoxLS->setEnabled(komplett);
    RzCheckBoxLSP->setEnabled(komplett && RzCheckBoxLS->isChecked());
    RzCheckBoxRE->setEnabled(komplett && RzCheckBoxLS->isChecked());
}

void TFormMeldungKomplettlieferung::ActionWeiterExecute()
{
    // The order of the tests matters: the partial option wins over ticks left in the disabled
    // boxes. With the note unticked and the invoice still ticked but disabled, the invoice branch
    // is skipped and the message appears.
    if (RzRadioButtonTeil->isChecked())
        Auswahl = 4;
    else if (RzCheckBoxRE->isChecked() && RzCheckBoxRE->isEnabled())
        Auswahl = RzCheckBoxLSP->isChecked() && RzCheckBoxLSP->isEnabled() ? 3 : 2;
    else if (RzCheckBoxLS->isChecked())
        Auswahl = 1;
    else {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Lieferschein / Rechnung erstellen..."),
            QStringLiteral("Fehlende Angabe!\r\n\r\nBitte geben Sie die gewünschte Aktion an!"), ui::buttons(ui::Ok) });
        // Returns without a modal result, so the dialog stays open for another choice.
        return;
    }
    setModalResult(mrOk);
}

int Anzeigen_FormMeldungKomplettlieferung()
{
    unsigned char auswahl = 0;
    {
        ui::WaitCursor sanduhr;
        TFormMeldungKomplettlieferung form(ui::mainWindow());
        // Building the form runs under the wait cursor; the normal pointer must be back before the
        // user works in the dialog.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        ui::execModal(form);
        // Copied out here because the form is destroyed at the end of this block, which also saves
        // its settings before the caller goes on.
        auswahl = form.Auswahl;
    }
    return auswahl;
}
