/*
 * Asks in a modal dialog which stored addresses should take over a change, and hands the answer
 * back as a short string of digits. The constructor builds four check boxes and wires them so that
 * "this document only" and the three address boxes exclude each other. AdressenauswahlAnzeigen
 * runs the dialog and then lets Antwort turn the ticks into the string.
 */
#include "velmaro/documents/header/uFormAuswahlAdressenaenderung.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

TFormAuswahlAdressenaenderung::TFormAuswahlAdressenaenderung(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormAuswahlAdressenaenderung"));
    setWindowTitle(QStringLiteral("Adressenauswahl"));
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(12, 10, 12, 10);
    auto* text = ui::make<QLabel>(clientArea(), QStringLiteral("LabelText"),
        QStringLiteral("Sie haben die Adresse des Kunden im aktuellen Vorgang geändert.\n"
                       "Falls auch die in den Kundenstammdaten eingegeben Adressen geändert werden sollen,\n"
                       "haben Sie hier die Möglichkeit, diese zu bestimmen.\n\n"
                       "Welche dieser 3 Adressen soll(en) aktualisiert werden?"));
    layout->addWidget(text);
    auto haken = [&](const QString& name, const QString& caption) {
        auto* c = ui::make<QCheckBox>(clientArea(), name, caption);
        layout->addWidget(c);
        return c;
    };
    CheckBoxHauptadresse = haken(QStringLiteral("CheckBoxHauptadresse"), QStringLiteral("Hauptadresse"));
    CheckBoxLieferadresse = haken(QStringLiteral("CheckBoxLieferadresse"), QStringLiteral("Lieferadresse"));
    CheckBoxRechnungsadresse = haken(QStringLiteral("CheckBoxRechnungsadresse"), QStringLiteral("Rechnungsadresse"));
    CheckBoxNurVorgang = haken(QStringLiteral("CheckBoxNurVorgang"),
        QStringLiteral("Änderungen nur für diesen Vorgang übernehmen; keine Stammadressen ändern"));
    // Ticking an address takes back "this document only". The handler ignores unticking, so the
    // setChecked(false) calls of the two handlers cannot set each other off in a loop.
    for (QCheckBox* c : { CheckBoxHauptadresse, CheckBoxLieferadresse, CheckBoxRechnungsadresse })
        connect(c, &QCheckBox::toggled, this, [this](bool an) {
            if (an)
                CheckBoxNurVorgang->setChecked(false);
        });
    connect(CheckBoxNurVorgang, &QCheckBox::toggled, this, [this](bool an) {
        if (!an)
            return;
        for (QCheckBox* c : { CheckBoxHauptadresse, CheckBoxLieferadresse, CheckBoxRechnungsadresse })
            c->setChecked(false);
    });
    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("&OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
}

QString TFormAuswahlAdressenaenderung::Antwort() const
{
    // The digits are appended in a fixed order, whatever order the user ticked in: main and
    // invoice address give "13", delivery address alone gives "2". Since the boxes exclude each
    // other, "0" does not appear together with another digit.
    QString a;
    if (CheckBoxNurVorgang->isChecked())
        a += QLatin1Char('0');
    if (CheckBoxHauptadresse->isChecked())
        a += QLatin1Char('1');
    if (CheckBoxLieferadresse->isChecked())
        a += QLatin1Char('2');
    if (CheckBoxRechnungsadresse->isChecked())
        a += QLatin1Char('3');
    return a;
}

void AdressenauswahlAnzeigen(QString& antwort)
{
    ui::WaitCursor sanduhr;
    TFormAuswahlAdressenaenderung form(ui::mainWindow());
    // The wait cursor covers building the form; it has to go before the dialog waits for the user.
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    ui::execModal(form);
    antwort = form.Antwort();
}
