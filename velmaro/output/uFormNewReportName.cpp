/*
 * Asks for the name, base and language of a new document template and makes it by copying the base
 * file within the category's folder. The constructor builds the controls, showing the dialog fills
 * the list of bases, and picking a base also moves the language choice. OK checks the input,
 * builds the new name in ergebnis_ and copies the file. That field alone carries the outcome to
 * GetNewReportName, so it may hold a name at closing only when the copy succeeded.
 */
#include "velmaro/output/uFormNewReportName.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>

#include <stdexcept>

namespace output {

namespace {

// The position is the language number minus one: "englisch" at index 1 is language 2. RadioSprache
// uses the same index, so reordering the texts would give templates the wrong number.
const char* const kSprachen[kNeueVorlagenSprachen]
    = { "deutsch", "englisch", "französisch", "portugiesisch", "spanisch", "dänisch", "niederländisch" };

// the line breaks the dialog's messages are written with
const QString kAbsatz = QStringLiteral("\n\r\n\r");

} // namespace

TFormNewReportName::TFormNewReportName(TVorlagenKategorie kategorie, const QString& vorauswahl, QWidget* parent)
    : ui::DialogBase(parent)
    , kategorie_(kategorie)
    , vorauswahl_(vorauswahl)
{
    setObjectName(QStringLiteral("FormNewReportName"));
    setWindowTitle(QStringLiteral("Neue Vorlage anlegen..."));
    QWidget* c = clientArea();

    LabelName = ui::make<QLabel>(c, QStringLiteral("LabelName"), QStringLiteral("Name der neuen Vorlage:"));
    LabelName->setGeometry(12, 10, 340, 16);
    EditName = ui::make<QLineEdit>(c, QStringLiteral("EditName"));
    EditName->setGeometry(12, 28, 340, 22);
    EditName->setMaxLength(kMaxBasisnameLaenge);
    EditName->setToolTip(QStringLiteral("Geben Sie hier den Namen der|neuen Vorlage ein."));

    LabelBasis = ui::make<QLabel>(c, QStringLiteral("LabelBasis"), QStringLiteral("Basierend auf:"));
    LabelBasis->setGeometry(12, 60, 340, 16);
    ComboBasis = ui::make<QComboBox>(c, QStringLiteral("ComboBasis"));
    ComboBasis->setGeometry(12, 78, 340, 22);
    ComboBasis->setToolTip(QStringLiteral("Wählen Sie hier die Vorlage, auf der|die neue Vorlage basieren soll."));
    // Without the blocker in FormShow this would also run while the list is being filled.
    connect(ComboBasis, &QComboBox::currentIndexChanged, this, [this] { ComboBasisChange(); });

    LabelSprache = ui::make<QLabel>(c, QStringLiteral("LabelSprache"),
        QStringLiteral("Bitte wählen Sie die Sprache der neu zu erstellenden Vorlage aus:"));
    LabelSprache->setGeometry(12, 108, 340, 34);
    LabelSprache->setWordWrap(true);
    auto* gruppe = ui::make<QGroupBox>(c, QStringLiteral("GroupBoxSprache"));
    gruppe->setGeometry(12, 144, 340, 100);
    gruppe->setToolTip(QStringLiteral("Wählen Sie hier die Sprache|der neuen Vorlage."));
    // The radio buttons fill columns of four. Index 5 lands in column 1, row 1, at x = 12 + 165 =
    // 177 and y = 8 + 22 = 30, and is named RadioSprache06.
    for (int i = 0; i < kNeueVorlagenSprachen; ++i) {
        RadioSprache[i] = ui::make<QRadioButton>(gruppe,
            QStringLiteral("RadioSprache%1").arg(i + 1, 2, 10, QLatin1Char('0')), QString::fromUtf8(kSprachen[i]));
        RadioSprache[i]->setGeometry(12 + (i / 4) * 165, 8 + (i % 4) * 22, 150, 20);
    }
    // One option is checked from the start, so a language is chosen even when the base does not
    // supply one.
    RadioSprache[0]->setChecked(true);

    ActionOK
        = FussAktion(*this, QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11, QStyle::SP_DialogOkButton,
            QStringLiteral("Klicken Sie hier, um die neue|Vorlage anzulegen."), [this] { ActionOKExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, QStringLiteral("Klicken Sie hier, um den Vorgang|abzubrechen."),
        [this] { ActionAbbrechenExecute(); });

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionOK, "RzBitBtnOK" }, { ActionAbbrechen, "RzBitBtnAbbrechen" } });
    setFixedSize(364, 306);
}

// Radio buttons with the same parent exclude each other, so the first checked one is the only one.
// Its index plus one is the language number.
int TFormNewReportName::Sprache() const
{
    for (int i = 0; i < kNeueVorlagenSprachen; ++i)
        if (RadioSprache[i]->isChecked())
            return i + 1;
    return 1;
}

void TFormNewReportName::FormShow()
{
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::runtime_error&) {
        // a footer picture that cannot be read leaves the gradient: the dialog works without it
    }
    // the base templates of the category, in the file system's order
    basis_ = BasisVorlagenListe(KategorieOrdner(kategorie_));
    // Adding the first entry to an empty combo box already changes its current index. Blocked
    // signals keep the language from following that entry before the wanted base is selected.
    const QSignalBlocker still(ComboBasis);
    ComboBasis->clear();
    for (const VorlagenEintrag& e : basis_)
        ComboBasis->addItem(e.text, e.wert);
    ComboBasis->setCurrentIndex(EintragIndex(basis_, vorauswahl_));
    // The selection above sent no signal, so the language is matched to the base by hand.
    ComboBasisChange();
    EditName->setFocus();
}

void TFormNewReportName::ComboBasisChange()
{
    bool ok = false;
    // The number is read as text and converted; ok stays false when it is not numeric. A result of
    // 2 checks RadioSprache[1], "englisch".
    const int sprache = SprachNummer(ComboBasis->currentData().toString()).toInt(&ok);
    // a base in a language new templates cannot have keeps the chosen option
    if (ok && sprache >= 1 && sprache <= kNeueVorlagenSprachen)
        RadioSprache[sprache - 1]->setChecked(true);
}

// Checks run from the cheapest to the file access: empty name, forbidden characters, existing
// template, then the copy. The first three failures leave the dialog open for another try.
void TFormNewReportName::ActionOKExecute()
{
    const QString name = EditName->text();
    if (name.isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlender Name..."),
            QStringLiteral("Sie müssen einen Namen für die neue Vorlage angeben."), ui::buttons(ui::Ok) });
        EditName->setFocus();
        return;
    }
    // The returned text holds the characters to complain about; an empty text means that the name
    // is accepted.
    const QString zeichen = CheckReportName(name);
    if (!zeichen.isEmpty()) {
        // When the result is the whole set of forbidden characters, the message uses the plural
        // wording.
        const bool alle = zeichen == QString::fromLatin1(kVerboteneZeichen);
        ui::showMessage({ ui::Icon::Warning, QStringLiteral("Ungültiger Name..."),
            (alle ? QStringLiteral("Der Name der Vorlage folgende Zeichen nicht enthalten:")
                  : QStringLiteral("Der Name der Vorlage folgendes Zeichen nicht enthalten:"))
                + kAbsatz + zeichen + kAbsatz
                + QStringLiteral("Bitte geben Sie einen anderen Namen für die neue Vorlage ein."),
            ui::buttons(ui::Ok) });
        EditName->setFocus();
        return;
    }
    // The name is stored before the remaining checks, so each failure below has to clear it again.
    // Otherwise a later cancel by the window's close button would still return it.
    ergebnis_ = VorlagenName(name, Sprache());
    const QString ordner = KategorieOrdner(kategorie_);
    // The language number is part of the file name, so the same base name may exist once per
    // language.
    if (!VorhandeneDatei(ordner + ergebnis_ + QStringLiteral(".RTM")).isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Vorlage existiert bereits..."),
            QStringLiteral("Eine Vorlage mit diesem Namen ist für die ausgewählte Sprache bereits vorhanden.\n\r"
                           "Bitte wählen Sie einen anderen Namen für die neue Vorlage."),
            ui::buttons(ui::Ok) });
        ergebnis_.clear();
        EditName->setFocus();
        return;
    }
    const QString basis = ComboBasis->currentData().toString();
    // An empty basis means that no entry is selected. It is handled like a failed copy, and no
    // path is built from it.
    if (basis.isEmpty()
        || !VorlageKopieren(ordner + basis + QStringLiteral(".rtm"), ordner + ergebnis_ + QStringLiteral(".rtm"))) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Die ausgewählte Vorlage konnte nicht erstellt werden, da die ausgewählte Quellvorlage "
                           "nicht existiert."),
            ui::buttons(ui::Ok) });
        ergebnis_.clear();
        // Unlike the input errors above, this one closes the dialog, and the caller gets an empty
        // name.
        setModalResult(mrCancel);
        return;
    }
    setModalResult(mrOk);
}

void TFormNewReportName::ActionAbbrechenExecute()
{
    ergebnis_.clear();
    setModalResult(mrCancel);
}

// The modal result is not needed: ergebnis_ stays empty unless OK ended with a successful copy.
// The text is copied into the return value before the dialog is destroyed.
QString GetNewReportName(TVorlagenKategorie kategorie, const QString& vorauswahl, QWidget* parent)
{
    TFormNewReportName f(kategorie, vorauswahl, parent);
    ui::execModal(f);
    return f.Ergebnis();
}

} // namespace output
