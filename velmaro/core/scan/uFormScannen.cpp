/*
 * Builds the dialog in which the user picks a scanner and, unless only the device is wanted, a
 * colour mode and a resolution. The constructor creates the controls and the two footer actions;
 * the setters preload the controls and the getters read them back, so the widgets are the only
 * store of the choice. A caller sets the values, runs the dialog and reads the getters once it has
 * ended with mrOk.
 */
#include "velmaro/core/scan/uFormScannen.h"

#include "platform/ui/core/Tag.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>

namespace {

// the colour modes of the scanner settings, in their order
const char* const FarbmodusTexte[]
    = { "Schwarzweiß", "16 Graustufen", "256 Graustufen", "16 Farben", "256 Farben", "Echtfarben" };

constexpr int MinAufloesung = 25;
constexpr int MaxAufloesung = 4800;

// Vendor and model with the name in brackets. Trimming keeps a missing vendor or model from
// leaving a stray blank: "" and "M1" with the name "n0" give "M1 (n0)". When both are missing the
// name stands alone.
QString geraeteText(const desktop::ScanDevice& g)
{
    const QString bezeichnung = QStringList { g.vendor, g.model }.join(QLatin1Char(' ')).trimmed();
    return bezeichnung.isEmpty() ? g.name : QStringLiteral("%1 (%2)").arg(bezeichnung, g.name);
}

} // namespace

TFormScannen::TFormScannen(const QList<desktop::ScanDevice>& geraete, bool nurGeraet, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormScannen"));
    setWindowTitle(nurGeraet ? QStringLiteral("Scanner auswählen") : QStringLiteral("Scannen"));
    QWidget* client = clientArea();
    auto* form = new QFormLayout(client);
    form->setContentsMargins(12, 12, 12, 12);
    form->setHorizontalSpacing(12);

    LabelScanner = ui::make<QLabel>(client, QStringLiteral("LabelScanner"), QStringLiteral("Scanner:"));
    ComboBoxScanner = ui::make<QComboBox>(client, QStringLiteral("ComboBoxScanner"));
    ComboBoxScanner->setMinimumWidth(300);
    // The name goes in as item data beside the display text; SetGeraet searches by it and Geraet
    // returns it, so neither depends on the wording shown.
    for (const desktop::ScanDevice& g : geraete)
        ComboBoxScanner->addItem(geraeteText(g), g.name);
    form->addRow(LabelScanner, ComboBoxScanner);

    LabelFarbmodus = ui::make<QLabel>(client, QStringLiteral("LabelFarbmodus"), QStringLiteral("Bildtyp:"));
    ComboBoxFarbmodus = ui::make<QComboBox>(client, QStringLiteral("ComboBoxFarbmodus"));
    for (const char* t : FarbmodusTexte)
        ComboBoxFarbmodus->addItem(QString::fromUtf8(t));
    form->addRow(LabelFarbmodus, ComboBoxFarbmodus);

    LabelAufloesung = ui::make<QLabel>(client, QStringLiteral("LabelAufloesung"), QStringLiteral("Auflösung:"));
    SpinEditAufloesung = ui::make<QSpinBox>(client, QStringLiteral("SpinEditAufloesung"));
    SpinEditAufloesung->setRange(MinAufloesung, MaxAufloesung);
    SpinEditAufloesung->setSuffix(QStringLiteral(" dpi"));
    SpinEditAufloesung->setValue(150);
    form->addRow(LabelAufloesung, SpinEditAufloesung);

    // The hidden controls keep their values, so Farbmodus gives 0 and Aufloesung 150 unless a
    // setter changed them.
    if (nurGeraet) {
        form->setRowVisible(ComboBoxFarbmodus, false);
        form->setRowVisible(SpinEditAufloesung, false);
    }

    ActionOK = actions().add(QStringLiteral("ActionOK"), nurGeraet ? QStringLiteral("OK") : QStringLiteral("Scannen"),
        QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // With no device listed there is nothing to confirm, and only cancelling is left.
    actions().setEnabled(ActionOK, ComboBoxScanner->count() > 0);
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
}

// On an empty list index 0 selects nothing, and Geraet then returns an empty string.
void TFormScannen::SetGeraet(const QString& name)
{
    const int i = ComboBoxScanner->findData(name);
    ComboBoxScanner->setCurrentIndex(i >= 0 ? i : 0);
}

QString TFormScannen::Geraet() const
{
    return ComboBoxScanner->currentData().toString();
}

// Clamped to the six modes: -1 becomes 0 and 9 becomes 5.
void TFormScannen::SetFarbmodus(int modus)
{
    ComboBoxFarbmodus->setCurrentIndex(qBound(0, modus, ComboBoxFarbmodus->count() - 1));
}

int TFormScannen::Farbmodus() const
{
    return ComboBoxFarbmodus->currentIndex();
}

// The spin box clamps to its range: 10 becomes 25 and 9600 becomes 4800.
void TFormScannen::SetAufloesung(int dpi)
{
    SpinEditAufloesung->setValue(dpi);
}

int TFormScannen::Aufloesung() const
{
    return SpinEditAufloesung->value();
}
