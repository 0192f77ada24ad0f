/*
 * Lets the user pick the account or cash box that received a payment and returns its ID.
 * Auswaehlen settles the preselection, has KontenLaden fill the combo box from the database, runs
 * the form modally and reads the choice through KontoID. The ID travels as the item data of each
 * entry, so the label is for display only. KontenLaden must run before the dialog is shown,
 * because the list is empty and OK is disabled until then.
 */
#include "velmaro/receivables/uFormZahlungseingangsHerkunft.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int OptionStandardHerkunft = 50;
constexpr int Abgebrochen = -1;

} // namespace

TFormZahlungseingangsHerkunft::TFormZahlungseingangsHerkunft(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormZahlungseingangsHerkunft"));
    setWindowTitle(QStringLiteral("Herkunft des Zahlungseingangs"));
    setEnterAsTab(true);
    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    LabelHinweis = ui::make<QLabel>(
        c, QStringLiteral("LabelHinweis"), QStringLiteral("Geben Sie bitte an, wo die Zahlung eingegangen ist."));
    LabelHerkunft = ui::make<QLabel>(c, QStringLiteral("LabelHerkunft"), QStringLiteral("Herkunft:"));
    ComboBoxHerkunft = ui::make<QComboBox>(c, QStringLiteral("ComboBoxHerkunft"));
    ComboBoxHerkunft->setToolTip(
        QStringLiteral("Wählen Sie hier das Konto oder die Kasse,|auf dem bzw. in der die Zahlung eingegangen ist."));
    LabelHerkunft->setBuddy(ComboBoxHerkunft);
    spalte->addWidget(LabelHinweis);
    spalte->addSpacing(6);
    spalte->addWidget(LabelHerkunft);
    spalte->addWidget(ComboBoxHerkunft);
    spalte->addStretch(1);
    connect(ComboBoxHerkunft, &QComboBox::currentIndexChanged, this, [this] { ComboBoxHerkunftChange(); });

    zahlungsdialoge::OkAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    actions().setEnabled(ActionOK, false);
    resize(380, 170);
}

void TFormZahlungseingangsHerkunft::KontenLaden(bool barAnbieten, int vorgabe)
{
    // Clearing, adding and selecting would each fire currentIndexChanged. The signals stay blocked
    // for the whole method, which is why ComboBoxHerkunftChange is called by hand at the end.
    const QSignalBlocker still(ComboBoxHerkunft);
    ComboBoxHerkunft->clear();
    fb::Cursor q(DataModuleMain->IB_ConnectionMain);
    // A NULL in ONLINE counts like 0, so accounts where the flag was not set are listed too.
    q.setSql(QStringLiteral("SELECT ID, LABEL FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2) AND ((ONLINE=0) OR "
                            "(ONLINE IS NULL)) ORDER BY LABEL"));
    for (q.open(); !q.eof(); q.next()) {
        const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
        if (id == kKontoKasse && !barAnbieten)
            continue;
        ComboBoxHerkunft->addItem(q.fieldByName(QStringLiteral("LABEL")).asString(), id);
    }
    q.close();
    // findData gives -1 for an ID that is not listed, and index -1 clears the selection. With
    // vorgabe 0 and barAnbieten false, for example, the cash box was skipped, nothing is selected
    // and OK stays disabled until the user chooses.
    ComboBoxHerkunft->setCurrentIndex(ComboBoxHerkunft->findData(vorgabe));
    ComboBoxHerkunftChange();
}

int TFormZahlungseingangsHerkunft::KontoID() const
{
    // Without a selection the result is the same -1 that Auswaehlen returns for a cancelled
    // dialog.
    return ComboBoxHerkunft->currentIndex() < 0 ? Abgebrochen : ComboBoxHerkunft->currentData().toInt();
}

void TFormZahlungseingangsHerkunft::ComboBoxHerkunftChange()
{
    actions().setEnabled(ActionOK, ComboBoxHerkunft->currentIndex() >= 0);
}

namespace uFormZahlungseingangsHerkunft {

int Auswaehlen(int vorgabe, bool barAnbieten)
{
    try {
        // An option text that is no whole number falls back to the cash box, just as an empty one
        // does: "3" preselects account 3, "abc" gives kKontoKasse. A preset of 0 or more skips the
        // option.
        if (vorgabe < 0) {
            bool ok = false;
            const int option = DataModuleMain->HoleOptionsWert(OptionStandardHerkunft).trimmed().toInt(&ok);
            vorgabe = ok ? option : kKontoKasse;
        }
        TFormZahlungseingangsHerkunft form;
        form.KontenLaden(barAnbieten, vorgabe);
        if (ui::execModal(form) != ui::DialogBase::mrOk)
            return Abgebrochen;
        return form.KontoID();
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("In der Funktion uFormZahlungseingangsHerkunft.Auswaehlen ist ein Fehler aufgetreten!\n(")
                + QString::fromUtf8(e.what()) + QStringLiteral(")"),
            ui::buttons(ui::Ok) });
        return Abgebrochen;
    }
}

} // namespace uFormZahlungseingangsHerkunft
