/*
 * Works out and shows the manufacturing costs of an article in a modal dialog, from direct costs
 * for material and production plus an overhead rate for each. FormHerstellkostenZeigen drives it:
 * it has the calculation module fill the direct costs and a tree of components, restores the saved
 * rates and window geometry, and stores them again after the dialog closes. Between these, each
 * change of a rate runs Rechnen, which refreshes the amounts. The direct costs have to be in the
 * form before Rechnen can show the article's figures.
 */
#include "velmaro/articles/uFormHerstellkosten.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/articles/uDataModuleKalkulation.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// Section for both reading and writing; with another name the saved rates and geometry would no
// longer be found.
const QString kAbschnitt = QStringLiteral("FormHerstellkosten");

QString betrag(double wert)
{
    // Without the global parameters the amount appears without a currency. The format ends in a
    // space, which separates the number from the currency.
    const QString waehrung = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Waehrung : QString();
    return rtl::FormatFloat(QStringLiteral("#,##0.00 "), wert) + waehrung;
}

// Makes the input for an overhead rate. The box limits values set from code as well: a saved -5
// becomes 0, and more than two decimals are rounded.
QDoubleSpinBox* zuschlag(QWidget* eltern, const QString& name, const QString& hinweis)
{
    auto* s = ui::make<QDoubleSpinBox>(eltern, name);
    s->setRange(0, 10000);
    s->setDecimals(2);
    s->setSuffix(QStringLiteral(" %"));
    s->setLocale(rtl::GermanLocale());
    s->setToolTip(hinweis);
    return s;
}

QLabel* wertFeld(QWidget* eltern, const QString& name)
{
    auto* l = ui::make<QLabel>(eltern, name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// the box of one kind of costs (material or production): its direct costs, the overhead rate
// with the overhead it gives, and the sum
struct Kostengruppe
{
    QGroupBox* gruppe;
    QLabel* einzelkosten;
    QDoubleSpinBox* zuschlag;
    QLabel* gemeinkosten;
    QLabel* kosten;
};

// kuerzel is the letter of the kind in the names of the fields ("M" gives LabelMEK,
// cxSpinEditMGKZ, LabelMGK and LabelMK)
Kostengruppe kostengruppe(
    QWidget* eltern, const QString& titel, const QString& kuerzel, const QString& hinweis, const QString& summenZeile)
{
    // The struct only carries the pointers to the constructor, which copies them into the form's
    // members; the widgets belong to their parents.
    Kostengruppe k;
    k.gruppe = ui::make<QGroupBox>(eltern, QStringLiteral("GroupBox") + titel, titel);
    auto* zeilen = new QFormLayout(k.gruppe);
    k.einzelkosten = wertFeld(k.gruppe, QStringLiteral("Label%1EK").arg(kuerzel));
    k.zuschlag = zuschlag(k.gruppe, QStringLiteral("cxSpinEdit%1GKZ").arg(kuerzel), hinweis);
    k.gemeinkosten = wertFeld(k.gruppe, QStringLiteral("Label%1GK").arg(kuerzel));
    k.kosten = wertFeld(k.gruppe, QStringLiteral("Label%1K").arg(kuerzel));
    auto* satz = new QHBoxLayout;
    satz->addWidget(k.zuschlag);
    satz->addWidget(k.gemeinkosten, 1);
    zeilen->addRow(QStringLiteral("Einzelkosten (%1EK):").arg(kuerzel), k.einzelkosten);
    zeilen->addRow(QStringLiteral("Gemeinkostenzuschlag (%1GKZ):").arg(kuerzel), satz);
    zeilen->addRow(summenZeile, k.kosten);
    return k;
}

QIcon knotenBild(const QStyle* stil, int bild)
{
    switch (bild) {
    case KnotenBildMaterial:
        return stil->standardIcon(QStyle::SP_DirIcon);
    case KnotenBildProduktion:
        return stil->standardIcon(QStyle::SP_BrowserReload);
    case KnotenBildEinkaufspreis:
        return stil->standardIcon(QStyle::SP_FileIcon);
    default:
        // Any other kind gets an empty icon, so the entry shows its text alone.
        return {};
    }
}

// Adds the node and then, through recursion, its children below it, in the order of Kinder. The
// model takes over the items and copies the texts, so the nodes are not needed afterwards.
void knotenHinzufuegen(const QStyle* stil, QStandardItem* eltern, const TKalkulationsKnoten& knoten)
{
    auto* item = new QStandardItem(knotenBild(stil, knoten.Bild), knoten.Text);
    item->setEditable(false);
    eltern->appendRow(item);
    for (const auto& kind : knoten.Kinder)
        knotenHinzufuegen(stil, item, *kind);
}

} // namespace

TFormHerstellkosten::TFormHerstellkosten(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormHerstellkosten"));
    setWindowTitle(QStringLiteral("Herstellkosten"));
    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);

    TreeViewKalkulationsbaum = ui::make<QTreeView>(client, QStringLiteral("TreeViewKalkulationsbaum"));
    ModellKalkulationsbaum = new QStandardItemModel(this);
    TreeViewKalkulationsbaum->setModel(ModellKalkulationsbaum);
    TreeViewKalkulationsbaum->header()->hide();
    TreeViewKalkulationsbaum->setToolTip(QStringLiteral("Bestandteile der Herstellkosten dieses Artikels"));
    layout->addWidget(TreeViewKalkulationsbaum, 1);

    // As the hint says, the rate is a percentage of the direct costs: 10 % on 200 is an overhead
    // of 20, which makes 220 in all.
    const Kostengruppe material = kostengruppe(client, QStringLiteral("Material"), QStringLiteral("M"),
        QStringLiteral("Materialgemeinkostenzuschlag in Prozent der Materialeinzelkosten"),
        QStringLiteral("Materialkosten (MK):"));
    LabelMEK = material.einzelkosten;
    cxSpinEditMGKZ = material.zuschlag;
    LabelMGK = material.gemeinkosten;
    LabelMK = material.kosten;
    layout->addWidget(material.gruppe);

    const Kostengruppe fertigung = kostengruppe(client, QStringLiteral("Fertigung"), QStringLiteral("F"),
        QStringLiteral("Fertigungsgemeinkostenzuschlag in Prozent der Fertigungseinzelkosten"),
        QStringLiteral("Fertigungskosten (FK):"));
    LabelFEK = fertigung.einzelkosten;
    cxSpinEditFGKZ = fertigung.zuschlag;
    LabelFGK = fertigung.gemeinkosten;
    LabelFK = fertigung.kosten;
    layout->addWidget(fertigung.gruppe);

    auto* summe = new QFormLayout;
    LabelHK = wertFeld(client, QStringLiteral("LabelHK"));
    QFont fett = LabelHK->font();
    fett.setBold(true);
    LabelHK->setFont(fett);
    auto* titel = new QLabel(QStringLiteral("Herstellkosten:"), client);
    titel->setFont(fett);
    summe->addRow(titel, LabelHK);
    layout->addLayout(summe);

    ActionSchliessen = actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("&Schließen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrOk); });
    ActionSchliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);

    // Connected only after both groups exist, because Rechnen reads both rates and writes to every
    // amount label, whichever box has changed.
    for (QDoubleSpinBox* s : { cxSpinEditMGKZ, cxSpinEditFGKZ })
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { Rechnen(); });
    setMinimumSize(485, 465);
    resize(485, 465);
    Rechnen();
}

// Recalculates everything from MEK, FEK and the two rates. The form's fields keep the amounts as
// calculated; rounding to two decimals happens only in the text of the labels.
void TFormHerstellkosten::Rechnen()
{
    const THerstellkosten k = HerstellkostenRechnen(MEK, FEK, cxSpinEditMGKZ->value(), cxSpinEditFGKZ->value());
    MGK = k.MGK;
    MK = k.MK;
    FGK = k.FGK;
    FK = k.FK;
    HK = k.HK;
    LabelMEK->setText(betrag(k.MEK));
    LabelMGK->setText(betrag(k.MGK));
    LabelMK->setText(betrag(k.MK));
    LabelFEK->setText(betrag(k.FEK));
    LabelFGK->setText(betrag(k.FGK));
    LabelFK->setText(betrag(k.FK));
    LabelHK->setText(betrag(k.HK));
}

// Replaces the whole tree. The root gets its text but no icon, and only its first level is opened.
void TFormHerstellkosten::BaumFuellen(const TKalkulationsKnoten& wurzel)
{
    ModellKalkulationsbaum->clear();
    auto* item = new QStandardItem(wurzel.Text);
    item->setEditable(false);
    ModellKalkulationsbaum->appendRow(item);
    for (const auto& kind : wurzel.Kinder)
        knotenHinzufuegen(style(), item, *kind);
    // The index is valid only once the item is in the model, so it is taken after appendRow.
    const QModelIndex index = item->index();
    TreeViewKalkulationsbaum->expand(index);
    TreeViewKalkulationsbaum->setCurrentIndex(index);
}

void TFormHerstellkosten::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// One place for the path, so that reading before the dialog and writing after it use the same
// file. Global and its Pfade must be set.
QString HerstellkostenEinstellungsDatei()
{
    return QDir(Global->Pfade->Settings).filePath(QStringLiteral("FormHerstellkosten.ini"));
}

// Returns 1 after the dialog was shown, and -1 without showing it when there is no calculation
// module or it reports a negative result. In that case the settings file is not written.
int FormHerstellkostenZeigen(fb::Transaction* transaktion, int artId, const QString& nummer)
{
    auto form = std::make_unique<TFormHerstellkosten>();
    TKalkulationsKnoten wurzel;
    wurzel.Text = QStringLiteral("Bestandteile");
    {
        // The block ends the wait cursor before the dialog opens.
        ui::WaitCursor sanduhr;
        TDataModuleKalkulation* modul = DataModuleKalkulation();
        if (!modul || modul->Artikelkosten(transaktion, artId, form->MEK, form->FEK, form->Summe, &wurzel) < 0)
            return -1;
        const QString datei = HerstellkostenEinstellungsDatei();
        const rtl::IniFile ini(datei);
        // "12.5" as the program writes it, "12,5" as older settings files keep it
        auto prozent
            = [&](const QString& name) { return rtl::StrToFloatStored(ini.readString(kAbschnitt, name)).value_or(0); };
        // A missing or unreadable rate counts as 0.
        form->cxSpinEditMGKZ->setValue(prozent(QStringLiteral("MGKZ")));
        form->cxSpinEditFGKZ->setValue(prozent(QStringLiteral("FGKZ")));
        const int breite = ini.readString(kAbschnitt, QStringLiteral("Width")).toInt();
        const int hoehe = ini.readString(kAbschnitt, QStringLiteral("Height")).toInt();
        // Both values must be present and positive, otherwise the constructor's size stays. A
        // saved 300 x 700 opens as 485 x 700, since the minimum applies to each side.
        if (breite > 0 && hoehe > 0)
            form->resize(std::max(breite, 485), std::max(hoehe, 465));
        // The key itself is tested, not its value, because 0 and negative positions are valid, for
        // instance on a screen to the left of the main one.
        if (ini.valueExists(kAbschnitt, QStringLiteral("Left")))
            form->move(ini.readString(kAbschnitt, QStringLiteral("Left")).toInt(),
                ini.readString(kAbschnitt, QStringLiteral("Top")).toInt());
        // Setting the rates triggers Rechnen only if a value changes. With both rates at 0 no
        // signal comes, and the labels would still show the amounts from the constructor.
        form->Rechnen();
        form->BaumFuellen(wurzel);
        form->setWindowTitle(QStringLiteral("Herstellkosten Artikel: ") + nummer);
    }
    ui::execModal(*form);

    // The dialog's result is not looked at, so rates and geometry are saved however it was closed.
    rtl::IniFile ini(HerstellkostenEinstellungsDatei());
    // QString::number writes a decimal point whatever the locale, with six significant digits.
    // That is enough for each rate the box allows, such as 9999.99; a larger range would need
    // more.
    ini.writeString(kAbschnitt, QStringLiteral("MGKZ"), QString::number(form->cxSpinEditMGKZ->value()));
    ini.writeString(kAbschnitt, QStringLiteral("FGKZ"), QString::number(form->cxSpinEditFGKZ->value()));
    // x() and y() include the window frame, as move() expects, while width() and height() leave it
    // out, as resize() does; the window therefore comes back in the same place and size.
    ini.writeString(kAbschnitt, QStringLiteral("Left"), QString::number(form->x()));
    ini.writeString(kAbschnitt, QStringLiteral("Top"), QString::number(form->y()));
    ini.writeString(kAbschnitt, QStringLiteral("Width"), QString::number(form->width()));
    ini.writeString(kAbschnitt, QStringLiteral("Height"), QString::number(form->height()));
    ini.save();
    return 1;
}
