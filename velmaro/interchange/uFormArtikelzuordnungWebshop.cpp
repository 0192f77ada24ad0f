/*
 * Lets the user pick one article from BAS_ARTICLES in a modal dialog and hands its ID back to the
 * caller. AuswahlAnzeigen builds the form, has Oeffnen load the category labels and the article
 * list, runs the dialog and then reads the focused row. Both reads share one read-only transaction
 * that belongs to the form. New articles are created by a service which other code plugs in
 * through ArtikelFormularDienst; afterwards the list is closed, its transaction ended and the
 * query opened again.
 */
#include "velmaro/interchange/uFormArtikelzuordnungWebshop.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include <QCheckBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Passed to BenutzerRecht; without this right the action for a new article stays disabled.
constexpr int kRechtArtikel = 5;
} // namespace

// Returns the slot itself, so assigning to the result installs the service. It starts empty. The
// form's constructor looks at it to enable F2, so it has to be filled before the form is built.
// The service returns the ID to focus, or -1000 when the list should stay as it is.
std::function<int(const QString& start)>& ArtikelFormularDienst()
{
    static std::function<int(const QString&)> dienst;
    return dienst;
}
VELMARO_PLATZ_VERZEICHNEN(ArtikelFormularDienst, bool(ArtikelFormularDienst()))

TFormArtikelzuordnungWebshop::TFormArtikelzuordnungWebshop(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikelzuordnungWebshop"));
    setWindowTitle(QStringLiteral("Artikelauswahl..."));
    setEnterAsTab(true);
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IB_TransactionArtikel = std::make_unique<fb::Transaction>(c);
    IB_TransactionArtikel->setReadOnly(true);
    IBOQueryBAS_ARTICLES = std::make_unique<fb::Query>(c, IB_TransactionArtikel.get());
    // the description as a memo (the statement of a client database on a Linux server)
    IBOQueryBAS_ARTICLES->setSql(QStringLiteral("select ID, ARTNO, ARTKIND, ARTCATEGORY, DESCRIPTION, VATCODE\n"
                                                "from BAS_ARTICLES\n"
                                                "WHERE (ID > 0) AND ((ARTKIND=0) OR (ARTKIND IS NULL) OR "
                                                "(ARTKIND=:VGA)) AND ((ARCHIV<:ARCHIVIERT) or (ARCHIV is "
                                                "null))\n"
                                                "order by ARTNO Collate DE_DE"));
    IBOQueryBAS_ARTICLES->setFilterCaseInsensitive(true);
    DataSourceBAS_ARTICLES = new ui::DataSource(*IBOQueryBAS_ARTICLES, this);

    ActionUebernehmen = actions().add(QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"),
        QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionNeuerArtikel = actions().add(QStringLiteral("ActionNeuerArtikel"), QStringLiteral("Neuen Artikel anlegen..."),
        QKeySequence(Qt::Key_F2), [this] { neuerArtikel(); });
    ActionUebernehmen->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ActionNeuerArtikel->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionNeuerArtikel->setEnabled(BenutzerRecht(kRechtArtikel) && static_cast<bool>(ArtikelFormularDienst()));

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(6, 6, 6, 6);
    cxGrid1 = ui::make<ui::DataGrid>(client, QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = cxGrid1->addView(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setDataSource(DataSourceBAS_ARTICLES);
    cxGrid1DBTableView1->setToolTip(QStringLiteral("Markieren Sie hier den Artikel,|den Sie übernehmen möchten."));
    ui::GridColumn nummer;
    nummer.field = QStringLiteral("ARTNO");
    nummer.caption = QStringLiteral("Artikelnummer");
    nummer.width = 140;
    ui::GridColumn kategorie;
    kategorie.field = QStringLiteral("ARTCATEGORYLABEL");
    kategorie.caption = QStringLiteral("Artikelkategorie");
    kategorie.width = 150;
    // ARTCATEGORYLABEL is not in the select: the text is looked up in kategorien_ from the row's
    // ARTCATEGORY. The map is read at each call, so it may be filled after the columns are set. An
    // ID without a label gives an empty text.
    kategorie.calc = [this](const ui::RowSource& rs, int row) -> QVariant {
        const int f = rs.fieldIndex(QStringLiteral("ARTCATEGORY"));
        return f < 0 ? QVariant() : QVariant(kategorien_.value(rs.value(row, f).toInt()));
    };
    ui::GridColumn beschreibung;
    beschreibung.field = QStringLiteral("DESCRIPTION");
    beschreibung.caption = QStringLiteral("Artikelbezeichnung");
    beschreibung.width = 360;
    cxGrid1DBTableView1->setColumns({ nummer, kategorie, beschreibung });
    // Goes through the action, so a double-click closes the dialog just as F11 does. A click
    // outside the rows does nothing.
    cxGrid1DBTableView1->onDblClick = [this](const QModelIndex& i) {
        if (i.isValid() && ActionUebernehmen->isEnabled())
            ActionUebernehmen->trigger();
    };
    layout->addWidget(cxGrid1, 1);
    CheckBoxEinzeilig = ui::make<QCheckBox>(client, QStringLiteral("CheckBoxEinzeilig"));
    CheckBoxEinzeilig->setText(QStringLiteral("Ansicht einzeilig"));
    CheckBoxEinzeilig->setChecked(true);
    // Connected after setChecked(true), so this runs only for later changes. Wrapped texts need
    // rows of different heights, hence word wrap and uniform heights are switched in opposite
    // directions.
    connect(CheckBoxEinzeilig, &QCheckBox::toggled, this, [this](bool einzeilig) {
        cxGrid1DBTableView1->setWordWrap(!einzeilig);
        cxGrid1DBTableView1->setUniformRowHeights(einzeilig);
        cxGrid1DBTableView1->doItemsLayout();
    });
    layout->addWidget(CheckBoxEinzeilig);
    connect(DataSourceBAS_ARTICLES, &ui::DataSource::opened, this, [this] { zeilenGeaendert(); });
    connect(DataSourceBAS_ARTICLES, &ui::DataSource::refreshed, this, [this] { zeilenGeaendert(); });

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionNeuerArtikel, QStringLiteral("ButtonNeuerArtikel"));
    addFooterButton(ActionUebernehmen, QStringLiteral("ButtonUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    resize(720, 440);
}

TFormArtikelzuordnungWebshop::~TFormArtikelzuordnungWebshop()
{
    // The data source is a child of the form and is deleted only after the form's members, the
    // query among them, are gone. It must let go of the query first; then the query closes before
    // its transaction ends.
    DataSourceBAS_ARTICLES->clearDataSet();
    IBOQueryBAS_ARTICLES->close();
    if (IB_TransactionArtikel->started())
        IB_TransactionArtikel->commit();
}

void TFormArtikelzuordnungWebshop::showEvent(QShowEvent* e)
{
    ui::DialogBase::showEvent(e);
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::exception&) {
        // a footer picture that cannot be read leaves the gradient
    }
}

void TFormArtikelzuordnungWebshop::Oeffnen(int artId)
{
    // Labels from an earlier call must not survive a second Oeffnen.
    kategorien_.clear();
    {
        fb::Cursor k(IB_TransactionArtikel->connection(), IB_TransactionArtikel.get());
        k.setSql(QStringLiteral("select ID, LABEL\nfrom SUP_ARTCATEGORIES"));
        k.open();
        for (; !k.eof(); k.next())
            kategorien_.insert(
                k.fieldByName(QStringLiteral("ID")).asInteger(), k.fieldByName(QStringLiteral("LABEL")).asString());
    }
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    // The query keeps rows with ARCHIV below this value. Mode 2 passes 2, so ARCHIV 0 and 1 both
    // appear; other modes pass 1, so ARCHIV 1 drops out. Rows with a null ARCHIV appear either
    // way.
    q.paramByName(QStringLiteral("ARCHIVIERT")).setInteger(ArchivAnzeigeModus == 2 ? 2 : 1);
    // With -1 the ARTKIND condition lets through 0, null and -1 only.
    q.paramByName(QStringLiteral("VGA")).setInteger(-1);
    q.open();
    if (artId > 0)
        q.locate(QStringLiteral("ID"), artId);
    zeilenGeaendert();
    // An artId of 0 or less means no preselection, and the first row gets the focus.
    if (artId > 0)
        cxGrid1DBTableView1->focusKey(artId);
    else
        cxGrid1DBTableView1->focusFirst();
}

// Gives -1 when no row is focused or the key is null or below 1, so a caller has one value to test
// for.
int TFormArtikelzuordnungWebshop::GewaehlteId() const
{
    const QVariant id = cxGrid1DBTableView1->focusedKey();
    return id.isValid() && !id.isNull() && id.toInt() >= 1 ? id.toInt() : -1;
}

void TFormArtikelzuordnungWebshop::zeilenGeaendert()
{
    // isEmpty is asked only of an open query; a closed one counts as having no rows.
    const bool zeilen = IBOQueryBAS_ARTICLES->active() && !IBOQueryBAS_ARTICLES->isEmpty();
    ActionUebernehmen->setEnabled(zeilen);
    cxGrid1DBTableView1->setFilterButtonsShown(zeilen);
}

void TFormArtikelzuordnungWebshop::neuerArtikel()
{
    if (!ActionNeuerArtikel->isEnabled() || !ArtikelFormularDienst())
        return;
    // A closed query is not in Browse state either, so active() keeps post from being called on
    // it.
    if (IBOQueryBAS_ARTICLES->state() != fb::DataSetState::Browse && IBOQueryBAS_ARTICLES->active())
        IBOQueryBAS_ARTICLES->post();
    const int id = ArtikelFormularDienst()(QStringLiteral("-1"));
    if (id == -1000)
        return;
    // a new article is committed by its form: the list reads it in a fresh unit of work
    IBOQueryBAS_ARTICLES->close();
    if (IB_TransactionArtikel->started())
        IB_TransactionArtikel->commit();
    // Opens with the parameters Oeffnen set, so a new article is listed only if it meets the same
    // conditions.
    IBOQueryBAS_ARTICLES->open();
    zeilenGeaendert();
    cxGrid1DBTableView1->focusKey(id);
}

int AuswahlAnzeigen(int artId)
{
    // Declared outside the block so that the form outlives the wait cursor, which must be gone
    // before the user works in the dialog.
    std::unique_ptr<TFormArtikelzuordnungWebshop> form;
    {
        const ui::WaitCursor sanduhr;
        form = std::make_unique<TFormArtikelzuordnungWebshop>();
        form->Oeffnen(artId);
    }
    if (ui::execModal(*form) != ui::DialogBase::mrOk)
        return -1;
    // Read while the form still exists. The result can be -1 here too, if no row has the focus.
    return form->GewaehlteId();
}
