/*
 * Makes the input widgets of the partner dialogs, sets up their footer and does the small jobs
 * around a save. The builders go one way: a named child of the parent is made, placed, bound or
 * connected, and returned. Footer actions set a flag of the caller and the modal result, and leave
 * the saving to the dialog. On a save, pending input is first written through the field links, and
 * a column that fails the test is then reported at its edit. The statistics figures are read in
 * the main transaction, so changes another transaction has not committed are not in them.
 */
#include "velmaro/partners/uPartnerFormHilfen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/HyperlinkEdit.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

QLineEdit* PartnerFormHomepage(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g)
{
    auto* e = ui::make<ui::HyperlinkEdit>(parent, name);
    e->setGeometry(g);
    ui::bind(e, ds, QString::fromLatin1(spalte));
    // without an opener of the desktop layer the address goes to the forms' hand-over
    QObject::connect(e, &ui::HyperlinkEdit::linkActivated, e, [](const QString& url) {
        // Both hooks are looked up at the click, so one that is set after the dialog was built
        // still counts; with neither set this handler does nothing.
        if (!ui::HyperlinkEdit::openUrlHook)
            if (const auto& oeffnen = KontaktAdresseOeffnenHook())
                oeffnen(url);
    });
    return e;
}

QComboBox* PartnerFormAuswahl(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g)
{
    auto* c = ui::make<QComboBox>(parent, name);
    c->setGeometry(g);
    c->setEditable(true);
    // Without NoInsert, Return in an editable box would add the typed text to the list as a new
    // item.
    c->setInsertPolicy(QComboBox::NoInsert);
    ui::BindOptions o;
    o.typedText = true;
    ui::bind(c, ds, QString::fromLatin1(spalte), o);
    return c;
}

QCheckBox* PartnerFormHaken(
    QWidget* parent, const QString& name, const QString& text, ui::DataSource* ds, const char* spalte, QRect g)
{
    auto* c = ui::make<QCheckBox>(parent, name, text);
    c->setGeometry(g);
    ui::BindOptions o;
    o.checkedValue = 1;
    o.uncheckedValue = 0;
    ui::bind(c, ds, QString::fromLatin1(spalte), o);
    return c;
}

QLabel* PartnerFormLink(QWidget* parent, const QString& name, QRect g, std::function<void()> klick, const QString& text)
{
    auto* l = ui::make<ui::LinkLabel>(parent, name, text);
    l->setGeometry(g);
    // klick is kept in the connection and goes with the label, so what it captured by reference
    // has to live as long as the label. An empty klick gives a link without effect.
    QObject::connect(l, &QLabel::linkActivated, l, [klick = std::move(klick)] {
        if (klick)
            klick();
    });
    return l;
}

void PartnerFormAuswahlFuellen(QComboBox* box, fb::Query& q)
{
    // clear() also empties the edit of an editable box, so its text is kept first.
    const QString text = box->currentText();
    // Listeners on the box must not take the cleared text or the first label for a user's input
    // while it is refilled.
    const QSignalBlocker sperre(box);
    box->clear();
    if (!q.active())
        q.open();
    else
        q.refresh();
    const int label = q.fieldIndex(QStringLiteral("LABEL"));
    q.fetchAll();
    for (int i = 0; i < q.rowCount(); ++i)
        box->addItem(q.text(i, label));
    // The first item added to an empty box becomes current and puts its label into the edit. Index
    // -1 takes that back but empties the edit, so the text is restored last; it stays even when no
    // label matches it.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void PartnerFormFussLinks(ui::DialogBase& form, QWidget* w)
{
    // Index 0 puts a later w left of an earlier one. A footer without a box layout leaves w
    // unplaced.
    if (auto* zeile = qobject_cast<QBoxLayout*>(form.footer()->layout()))
        zeile->insertWidget(0, w);
}

// The actions hold form, ok and abbrechen by reference, so the two flags must live as long as the
// actions. Neither flag is reset here; after a refused close that is up to the caller.
std::pair<QAction*, QAction*> PartnerFormFussAufbauen(ui::DialogBase& form, QWidget* links, bool& ok, bool& abbrechen)
{
    QAction* aOk = form.actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("&OK"), QKeySequence(Qt::Key_F11), [&form, &ok] {
            // Set before the modal result, so a close check that runs from there already finds the
            // flag.
            ok = true;
            form.setModalResult(ui::DialogBase::mrOk);
        });
    QAction* aAbbrechen = form.actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"),
        QKeySequence(Qt::Key_F12), [&form, &abbrechen] {
            abbrechen = true;
            form.setModalResult(ui::DialogBase::mrCancel);
        });
    aOk->setIcon(form.style()->standardIcon(QStyle::SP_DialogOkButton));
    aAbbrechen->setIcon(form.style()->standardIcon(QStyle::SP_DialogCancelButton));
    EditorFussGestalten(form);
    PartnerFormFussLinks(form, links);
    form.addFooterButton(aOk, QStringLiteral("RzBitBtnOK"), true);
    form.addFooterButton(aAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    form.setEnterAsTab(true);
    return { aOk, aAbbrechen };
}

bool PartnerFormEingabenSchreiben(QWidget* root)
{
    bool ok = true;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (ui::FieldLink* l = ui::FieldLink::of(w))
            if (l->pending())
                ok = l->write() && ok;
    return ok;
}

QString PartnerOrdnerUmbenennen(const QString& alt, const QString& neu)
{
    // A partner whose folder does not exist on disk gets the new path without a rename or a
    // message.
    if (alt.isEmpty() || neu.isEmpty() || alt == neu || !QFileInfo(alt).isDir())
        return neu;
    if (!QDir().rename(alt, neu))
        ui::showMessage({ ui::Icon::Warning, QStringLiteral("Dokumenten-Ordner umbenennen..."),
            QStringLiteral("Der Dokumenten-Ordner\r\n") + QDir::toNativeSeparators(alt)
                + QStringLiteral("\r\nkonnte nicht in\r\n") + QDir::toNativeSeparators(neu)
                + QStringLiteral("\r\numbenannt werden. Er behält seinen bisherigen Namen."),
            ui::buttons(ui::Ok) });
    return neu;
}

void PartnerFormFeldMelden(ui::DialogBase& form, const QString& spalte)
{
    QWidget* w = SetzeFokusBeiDBFeld(&form, spalte);
    // No widget for the column, no help text and a form without a balloon all lead to the message
    // below.
    const QString hilfe = w ? ui::HelpBalloon::hintText(w->toolTip()) : QString();
    if (!hilfe.isEmpty() && form.helpBalloon())
        form.helpBalloon()->balloon()->showFor(
            w, QStringLiteral("Dieses Feld ist nicht korrekt ausgefüllt!"), hilfe, ui::Icon::Error);
    else
        uFormMain::MeldungDatensatzUnvollstaendig(spalte);
}

void PartnerFormIndividuelleFelder(QLabel* const beschriftung[5], QLineEdit* const feld[5], int erstesFeld)
{
    for (int i = 0; i < 5; ++i) {
        // Fresh for each field, so a lookup that leaves them unset cannot show the previous
        // field's caption.
        QString bezeichnung;
        bool verwendet = false;
        DataModuleMain->HoleIndividuellesFeld(erstesFeld + i, bezeichnung, verwendet);
        beschriftung[i]->setText(verwendet ? bezeichnung + QLatin1Char(':') : QStringLiteral("(inaktiv)"));
        feld[i]->setEnabled(verwendet);
        QPalette p = feld[i]->palette();
        p.setColor(QPalette::Base, verwendet ? QColor(Qt::white) : QColor(Qt::lightGray));
        feld[i]->setPalette(p);
    }
}

bool PartnerFormIndividuelleFelderDefinieren(int gruppe)
{
    const auto& anzeigen = MenueDienste().FirmendatenAnzeigen;
    if (!anzeigen) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Individuelle Felder definieren..."),
            QStringLiteral("Die Firmen-Einstellungen sind nicht integriert."), ui::buttons(ui::Ok) });
        return false;
    }
    // page 1 of the company configuration holds the user-definable fields
    if (!anzeigen(1, gruppe))
        return false;
    // Read again before returning, so a caller that acts on true works with the saved settings.
    TGlobal::EinstellungenLaden();
    return true;
}

double PartnerStatistikWert(const QString& sql, const QString& idParameter, int id, int jahr)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    s.setSql(sql);
    s.paramByName(idParameter).setInteger(id);
    // The sql needs :JAHR just when a year is passed; with jahr 0 the parameter stays unset.
    if (jahr)
        s.paramByName(QStringLiteral("JAHR")).setInteger(jahr);
    s.execute();
    // A SUM over no rows still gives one row, holding null, hence both tests.
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
}

QString PartnerStatistikAnzahl(double anzahl)
{
    // The cast cuts the fraction instead of rounding: 12.9 is shown as 12.
    return rtl::FormatFixed(double(qint64(anzahl)), 0, true);
}

QString PartnerStatistikBetrag(double betrag)
{
    return rtl::FormatFixed(betrag, 2, true) + QLatin1Char(' ') + DataModuleMain->HoleOptionsWert(54);
}
