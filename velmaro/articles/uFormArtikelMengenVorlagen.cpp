/*
 * Lets the user pick a calculation template from an editable tree of folders and templates and
 * hands the choice to the caller. ArtikelMengenVorlagenHolen loads the tree from a file, fills the
 * dialog through BaumSetzen, and after confirmation reads back Fokussiert and Baum and saves the
 * whole tree. While the dialog is open the model items hold the data: the caption as item text,
 * the rest as one packed list. The detail fields belong to the focused template, so their content
 * has to be written back before the focus moves or the tree is read.
 */
#include "velmaro/articles/uFormArtikelMengenVorlagen.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// Lies above Qt's own roles, so the packed data cannot collide with the text, font or colour that
// the view reads from the same item.
constexpr int kDatenRolle = Qt::UserRole + 1;

// the node data apart from the caption, kept with the item
QVariantList packen(const TTreeData& d)
{
    // The order is a contract with entpacken: three entries per letter (caption, input flag,
    // value) for A to E, then the formula, 16 in all. A new field has to be added in both
    // functions together with the size check there.
    return { d.BezA, d.EingabeA, d.WertA, d.BezB, d.EingabeB, d.WertB, d.BezC, d.EingabeC, d.WertC, d.BezD, d.EingabeD,
        d.WertD, d.BezE, d.EingabeE, d.WertE, d.Formel };
}

// Rebuilds the node from the item text and the packed list. An item without a list of exactly 16
// entries yields just its name, with the other members at their defaults.
TTreeData entpacken(const QStandardItem* item)
{
    TTreeData d;
    d.Name = item->text();
    const QVariantList v = item->data(kDatenRolle).toList();
    if (v.size() != 16)
        return d;
    QString* bez[] = { &d.BezA, &d.BezB, &d.BezC, &d.BezD, &d.BezE };
    bool* eingabe[] = { &d.EingabeA, &d.EingabeB, &d.EingabeC, &d.EingabeD, &d.EingabeE };
    double* wert[] = { &d.WertA, &d.WertB, &d.WertC, &d.WertD, &d.WertE };
    // Each letter takes three consecutive entries: i = 2 reads 6, 7 and 8 into BezC, EingabeC and
    // WertC. The last pass ends at 14, which leaves 15 for the formula.
    for (int i = 0; i < 5; ++i) {
        *bez[i] = v[i * 3].toString();
        *eingabe[i] = v[i * 3 + 1].toBool();
        *wert[i] = v[i * 3 + 2].toDouble();
    }
    d.Formel = v[15].toString();
    return d;
}

// Copies the item and, by recursion, its subtree in row order; the counterpart of knotenAnlegen.
// It sees what is stored in the items, so pending detail fields must be written back first, as
// Baum does.
TVorlagenKnoten knotenVon(const QStandardItem* item)
{
    TVorlagenKnoten k;
    k.Daten = entpacken(item);
    for (int r = 0; r < item->rowCount(); ++r)
        k.Kinder.push_back(knotenVon(item->child(r)));
    return k;
}

void fehlerZeigen(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."), text });
}

} // namespace

TFormArtikelMengenVorlagen::TFormArtikelMengenVorlagen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikelMengenVorlagen"));
    setWindowTitle(QStringLiteral("Artikel-Mengen-Vorlagen"));
    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    auto* text = new QLabel(QStringLiteral("Wählen Sie hier eine passende Vorlage für den Artikel oder definieren Sie "
                                           "eigene Vorlagen. "),
        client);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* mitte = new QHBoxLayout;
    auto* links = new QVBoxLayout;
    VirtualStringTreeArtikelMengenVorlagen
        = ui::make<QTreeView>(client, QStringLiteral("VirtualStringTreeArtikelMengenVorlagen"));
    Modell = new QStandardItemModel(this);
    // Must precede the currentChanged connection further down, because setModel gives the view a
    // new selection model and a connection to the former one would no longer fire.
    VirtualStringTreeArtikelMengenVorlagen->setModel(Modell);
    VirtualStringTreeArtikelMengenVorlagen->header()->hide();
    VirtualStringTreeArtikelMengenVorlagen->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this trigger a double click does not open the name editor; the edit key does, and so do
    // Neu and Umbenennen, which call edit() directly.
    VirtualStringTreeArtikelMengenVorlagen->setEditTriggers(QAbstractItemView::EditKeyPressed);
    links->addWidget(VirtualStringTreeArtikelMengenVorlagen, 1);
    auto* knoepfe = new QHBoxLayout;
    ButtonUmbenennen = ui::make<QPushButton>(client, QStringLiteral("ButtonUmbenennen"), QStringLiteral("Umbenennen"));
    ButtonNeu = ui::make<QPushButton>(client, QStringLiteral("ButtonNeu"), QStringLiteral("Neu..."));
    ButtonLoeschen = ui::make<QPushButton>(client, QStringLiteral("ButtonLoeschen"), QStringLiteral("Löschen"));
    auto* menue = new QMenu(ButtonNeu);
    ActionOrdner = menue->addAction(QStringLiteral("Ordner"));
    ActionOrdner->setObjectName(QStringLiteral("ActionOrdner"));
    ActionVorlage = menue->addAction(QStringLiteral("Vorlage"));
    ActionVorlage->setObjectName(QStringLiteral("ActionVorlage"));
    addActions({ ActionOrdner, ActionVorlage });
    // A click on the button opens the menu, so the two actions are connected instead of the button
    // itself.
    ButtonNeu->setMenu(menue);
    connect(ActionOrdner, &QAction::triggered, this, [this] { Neu(false); });
    connect(ActionVorlage, &QAction::triggered, this, [this] { Neu(true); });
    connect(ButtonUmbenennen, &QPushButton::clicked, this, [this] { Umbenennen(); });
    connect(ButtonLoeschen, &QPushButton::clicked, this, [this] { Loeschen(); });
    knoepfe->addWidget(ButtonUmbenennen);
    knoepfe->addWidget(ButtonNeu);
    knoepfe->addWidget(ButtonLoeschen);
    links->addLayout(knoepfe);
    mitte->addLayout(links, 1);

    PanelDetails = ui::make<QWidget>(client, QStringLiteral("PanelDetails"));
    auto* raster = new QGridLayout(PanelDetails);
    const char* buchstaben[] = { "A", "B", "C", "D", "E" };
    for (int i = 0; i < 5; ++i) {
        const QString b = QLatin1String(buchstaben[i]);
        EditBezeichnung[size_t(i)] = ui::make<QLineEdit>(PanelDetails, QStringLiteral("EditBezeichnung") + b);
        EditWert[size_t(i)] = ui::make<QDoubleSpinBox>(PanelDetails, QStringLiteral("EditWert") + b);
        // Range and decimals also limit what gets stored, since the fields are written back to the
        // node: a loaded 2.00004 is shown as 2 and kept as 2 once the focus leaves the template.
        EditWert[size_t(i)]->setRange(-1e9, 1e9);
        EditWert[size_t(i)]->setDecimals(4);
        EditWert[size_t(i)]->setLocale(rtl::GermanLocale());
        CheckBoxEingabe[size_t(i)] = ui::make<QCheckBox>(
            PanelDetails, QStringLiteral("CheckBoxEingabe") + b, QStringLiteral("Eingabe im Vorgang"));
        // Every letter fills two grid rows: i = 3 (D) uses row 6 for the caption and row 7 for
        // value and check box. E ends at row 9, so the formula follows in row 10 and row 11 takes
        // the spare height.
        raster->addWidget(new QLabel(b + QLatin1Char(':'), PanelDetails), i * 2, 0);
        raster->addWidget(new QLabel(QStringLiteral("Bezeichnung:"), PanelDetails), i * 2, 1);
        raster->addWidget(EditBezeichnung[size_t(i)], i * 2, 2, 1, 3);
        raster->addWidget(new QLabel(QStringLiteral("Wert:"), PanelDetails), i * 2 + 1, 1);
        raster->addWidget(EditWert[size_t(i)], i * 2 + 1, 2);
        raster->addWidget(CheckBoxEingabe[size_t(i)], i * 2 + 1, 3);
    }
    EditFormel = ui::make<QLineEdit>(PanelDetails, QStringLiteral("EditFormel"));
    raster->addWidget(new QLabel(QStringLiteral("Formel:"), PanelDetails), 10, 0, 1, 2);
    raster->addWidget(EditFormel, 10, 2, 1, 3);
    raster->setRowStretch(11, 1);
    mitte->addWidget(PanelDetails, 1);
    layout->addLayout(mitte, 1);

    ActionUebernehmen = actions().add(
        QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"), QKeySequence(Qt::Key_F11), [this] {
            detailsZurueckschreiben(fokus());
            setModalResult(mrOk);
        });
    ActionUebernehmen->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionUebernehmen, QStringLiteral("RzBitBtnUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    connect(VirtualStringTreeArtikelMengenVorlagen->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& neu, const QModelIndex& alt) {
            fokusWechsel(Modell->itemFromIndex(alt), Modell->itemFromIndex(neu));
        });
    // Covers changes to caption and packed data alike, so a node is restyled whenever either is
    // altered in the model.
    connect(Modell, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) { aussehen(item); });
    // Matches the state fokusWechsel sets when no template is focused; the first focus change
    // takes over from here.
    ActionUebernehmen->setEnabled(false);
    PanelDetails->hide();
    resize(780, 520);
}

// Null when the tree has no current node, because itemFromIndex returns null for an invalid index.
// Callers have to allow for that.
QStandardItem* TFormArtikelMengenVorlagen::fokus() const
{
    return Modell->itemFromIndex(VirtualStringTreeArtikelMengenVorlagen->currentIndex());
}

// Folders appear bold and black, templates italic and grey. The kind is worked out from the item's
// stored data on each call, not remembered separately.
void TFormArtikelMengenVorlagen::aussehen(QStandardItem* item)
{
    const bool ordner = entpacken(item).IstOrdner();
    QFont f = VirtualStringTreeArtikelMengenVorlagen->font();
    f.setBold(ordner);
    f.setItalic(!ordner);
    // setFont and setForeground change the item themselves. Without the blocker each would emit
    // itemChanged, which is connected to this method, and call it again from within.
    const QSignalBlocker sperre(Modell);
    item->setFont(f);
    item->setForeground(ordner ? QColor(Qt::black) : QColor(Qt::gray));
}

// Builds the item with its whole subtree before it joins the model. The returned item has no owner
// until the caller passes it to appendRow.
QStandardItem* TFormArtikelMengenVorlagen::knotenAnlegen(const TVorlagenKnoten& knoten)
{
    auto* item = new QStandardItem(knoten.Daten.Name);
    item->setData(packen(knoten.Daten), kDatenRolle);
    aussehen(item);
    for (const TVorlagenKnoten& kind : knoten.Kinder)
        item->appendRow(knotenAnlegen(kind));
    return item;
}

void TFormArtikelMengenVorlagen::BaumSetzen(const TVorlagenBaum& baum)
{
    Modell->clear();
    for (const TVorlagenKnoten& k : baum)
        Modell->appendRow(knotenAnlegen(k));
    // Has to follow the filling, as it expands the nodes present at that moment.
    VirtualStringTreeArtikelMengenVorlagen->expandAll();
}

// Writes the focused template's fields back first; otherwise the last edits would be absent from
// the returned copy.
TVorlagenBaum TFormArtikelMengenVorlagen::Baum()
{
    detailsZurueckschreiben(fokus());
    TVorlagenBaum baum;
    for (int r = 0; r < Modell->rowCount(); ++r)
        baum.push_back(knotenVon(Modell->item(r)));
    return baum;
}

// Like Baum, stores pending edits before reading. Without a focused node the result is a default
// TTreeData.
TTreeData TFormArtikelMengenVorlagen::Fokussiert()
{
    QStandardItem* item = fokus();
    detailsZurueckschreiben(item);
    return item ? entpacken(item) : TTreeData {};
}

void TFormArtikelMengenVorlagen::detailsZurueckschreiben(QStandardItem* item)
{
    // isVisibleTo asks whether the panel would show if the dialog did. It therefore stays true
    // after the dialog has closed, when Fokussiert and Baum still need the write-back; isVisible
    // would be false by then. A hidden panel means its fields belong to no template and must not
    // be stored.
    if (!item || !PanelDetails->isVisibleTo(this))
        return;
    TTreeData d = entpacken(item);
    if (d.IstOrdner())
        return;
    QString* bez[] = { &d.BezA, &d.BezB, &d.BezC, &d.BezD, &d.BezE };
    bool* eingabe[] = { &d.EingabeA, &d.EingabeB, &d.EingabeC, &d.EingabeD, &d.EingabeE };
    double* wert[] = { &d.WertA, &d.WertB, &d.WertC, &d.WertD, &d.WertE };
    for (size_t i = 0; i < 5; ++i) {
        *bez[i] = EditBezeichnung[i]->text();
        *eingabe[i] = CheckBoxEingabe[i]->isChecked();
        *wert[i] = EditWert[i]->value();
    }
    d.Formel = EditFormel->text();
    item->setData(packen(d), kDatenRolle);
    aussehen(item);
}

// Either item may be null: alt on the first focus, neu when nothing is current any more.
void TFormArtikelMengenVorlagen::fokusWechsel(QStandardItem* alt, QStandardItem* neu)
{
    // Comes first because the fields still show the old node and the panel still has its old
    // visibility; further down both are overwritten for the new one.
    detailsZurueckschreiben(alt);
    // The first top-level node cannot be deleted; Loeschen applies the same test.
    const bool erster = neu && !neu->parent() && neu->row() == 0;
    ButtonLoeschen->setEnabled(neu && !erster);
    const TTreeData d = neu ? entpacken(neu) : TTreeData {};
    const bool vorlage = neu && !d.IstOrdner();
    const QString bez[] = { d.BezA, d.BezB, d.BezC, d.BezD, d.BezE };
    const bool eingabe[] = { d.EingabeA, d.EingabeB, d.EingabeC, d.EingabeD, d.EingabeE };
    const double wert[] = { d.WertA, d.WertB, d.WertC, d.WertD, d.WertE };
    // For a folder or no node the fields are emptied, so nothing of the previous template lingers
    // in them.
    for (size_t i = 0; i < 5; ++i) {
        EditBezeichnung[i]->setText(vorlage ? bez[i] : QString());
        CheckBoxEingabe[i]->setChecked(vorlage && eingabe[i]);
        EditWert[i]->setValue(vorlage ? wert[i] : 0);
    }
    EditFormel->setText(vorlage ? d.Formel : QString());
    PanelDetails->setVisible(vorlage);
    ActionUebernehmen->setEnabled(vorlage);
}

void TFormArtikelMengenVorlagen::Neu(bool vorlage)
{
    TVorlagenKnoten k;
    k.Daten.Name = vorlage ? QStringLiteral("Neue Vorlage") : QStringLiteral("Neuer Ordner");
    if (vorlage) {
        k.Daten.BezA = QStringLiteral("Wert 1");
        k.Daten.EingabeA = true;
    }
    // Set for folders too; a new template differs from a new folder by its name, the caption "Wert
    // 1" and the input flag of A.
    k.Daten.Formel = QStringLiteral("A");
    QStandardItem* item = knotenAnlegen(k);
    // The parent is the selected node, whether folder or template. With nothing selected the new
    // node goes to the top level.
    const QModelIndexList gewaehlt = VirtualStringTreeArtikelMengenVorlagen->selectionModel()->selectedIndexes();
    if (QStandardItem* eltern = gewaehlt.isEmpty() ? nullptr : Modell->itemFromIndex(gewaehlt.first())) {
        eltern->appendRow(item);
        VirtualStringTreeArtikelMengenVorlagen->expand(eltern->index());
    } else {
        Modell->appendRow(item);
    }
    // Runs fokusWechsel, which stores the previous template's fields and loads the new node's. The
    // item has a valid index only after appendRow, and the name editor is opened last, on the node
    // that is now current.
    VirtualStringTreeArtikelMengenVorlagen->setCurrentIndex(item->index());
    VirtualStringTreeArtikelMengenVorlagen->edit(item->index());
}

void TFormArtikelMengenVorlagen::Umbenennen()
{
    if (QStandardItem* item = fokus())
        VirtualStringTreeArtikelMengenVorlagen->edit(item->index());
}

void TFormArtikelMengenVorlagen::Loeschen()
{
    QStandardItem* item = fokus();
    // Does not rely on the button being disabled: with no focus, or on the first top-level node,
    // nothing happens and no question is asked.
    if (!item || (!item->parent() && item->row() == 0))
        return;
    if (ui::showMessage({ ui::Icon::Question, QString(),
            QStringLiteral("Soll das markierte Element wirklich endgültig gelöscht werden?"),
            ui::buttons(ui::Yes, ui::Cancel) })
        != ui::Yes)
        return;
    // the detail fields belong to the node going away
    PanelDetails->hide();
    // With the panel hidden, detailsZurueckschreiben returns early, so a focus change triggered by
    // the removal writes nothing into the departing node. removeRow deletes the node together with
    // all its children.
    const QModelIndex index = item->index();
    Modell->removeRow(index.row(), index.parent());
    if (Modell->rowCount() > 0) {
        const QModelIndex erster = Modell->index(0, 0);
        VirtualStringTreeArtikelMengenVorlagen->setCurrentIndex(erster);
        VirtualStringTreeArtikelMengenVorlagen->scrollTo(erster);
    }
}

void TFormArtikelMengenVorlagen::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    // An empty tree gets one top-level node, which by its position is also the one that cannot be
    // deleted. BaumSetzen has already run when the dialog is shown, so loaded nodes suppress this.
    if (Modell->rowCount() == 0) {
        TVorlagenKnoten k;
        k.Daten.Name = QStringLiteral("Formel-Vorlagen");
        Modell->appendRow(knotenAnlegen(k));
    }
}

// Returns 1 after a confirmed choice that was saved, 0 after cancelling, and 255 after an error,
// which has been shown. vorlage changes only in the first case. An empty pfad selects the default
// file.
short ArtikelMengenVorlagenHolen(TTreeData& vorlage, const QString& pfad)
{
    const QString datei = pfad.isEmpty() ? ArtikelMengenVorlagenDatei() : pfad;
    auto sanduhr = std::make_unique<ui::WaitCursor>();
    short ergebnis = 0;
    try {
        TVorlagenBaum baum;
        QString fehler;
        if (ArtikelMengenVorlagenLaden(datei, baum, fehler) != 1) {
            // Ends the wait cursor before the message; the same happens below before the dialog
            // opens, since both wait for the user.
            sanduhr.reset();
            fehlerZeigen(fehler);
            return 255;
        }
        TFormArtikelMengenVorlagen form;
        form.BaumSetzen(baum);
        sanduhr.reset();
        if (ui::execModal(form) == ui::DialogBase::mrOk) {
            const TTreeData gewaehlt = form.Fokussiert();
            // Saves the whole tree, not just the chosen node, and before vorlage is touched, so a
            // failed save leaves the caller's data as it was. After cancelling this is skipped and
            // edits to the tree are dropped.
            if (!ArtikelMengenVorlagenSpeichern(datei, form.Baum(), fehler)) {
                fehlerZeigen(fehler);
                return 255;
            }
            // The caller keeps its own name; captions, flags, values and formula come from the
            // chosen template.
            const QString name = vorlage.Name;
            vorlage = gewaehlt;
            vorlage.Name = name;
            ergebnis = 1;
        }
    } catch (const std::exception& e) {
        fehlerZeigen(QString::fromUtf8(e.what()));
        ergebnis = 255;
    }
    QCoreApplication::processEvents();
    return ergebnis;
}
