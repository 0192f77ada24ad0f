/*
 * Shows a folder's files in a browser that is confined to one base folder, with actions to open,
 * create, import, scan, rename and delete entries. Activate sets the base and enters it through
 * Wechseln, which refuses a target outside it; Deactivate drops the base and hands it to
 * DokumenteOrdnerFreigeben. An icon or list view and a details view share one file system model,
 * and aktionenAnpassen derives the enabled actions from folder, selection and last import. The
 * free functions at the end keep two independent browsers, create each on demand, move it into the
 * caller's page and destroy it on deactivation.
 */
#include "velmaro/partners/uFrameDokumente.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#ifdef VELMARO_SCANNER
#include "velmaro/core/scan/MyScanRoutines.h"
#endif

#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// The page a browser is shown in becomes its parent and may destroy it. The QPointer then reads
// null, and the next activation creates a new browser instead of using a dangling one.
QPointer<TFrameDokumente> browser[2]; // the list frames', the edit forms'

// the file list with German column captions
class DateiModell : public QFileSystemModel
{
public:
    using QFileSystemModel::QFileSystemModel;
    // Replaces just the display text of the four horizontal captions: section 1 with DisplayRole
    // gives "Größe", while the same section with an alignment role still gets the base class's
    // answer.
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char* const titel[4] = { "Name", "Größe", "Typ", "Geändert am" };
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromUtf8(titel[section]);
        return QFileSystemModel::headerData(section, o, role);
    }
};

// Resolves links and ".." so that two spellings of a folder compare equal. canonicalFilePath is
// empty for a path that does not exist; the cleaned absolute path then stands in, with links
// unresolved.
QString kanonisch(const QString& pfad)
{
    const QString k = QFileInfo(pfad).canonicalFilePath();
    return k.isEmpty() ? QDir::cleanPath(QFileInfo(pfad).absoluteFilePath()) : k;
}

// the first free name "<stamm><endung>", "<stamm> (2)<endung>" ... of a folder
QString freierName(const QString& ordner, const QString& stamm, const QString& endung)
{
    // The count starts at 2 because the plain name is the first one: with "Brief.txt" and "Brief
    // (2).txt" present the result is "Brief (3).txt". Nothing is created here, so the name is free
    // only at the moment of the check.
    QDir d(ordner);
    QString name = stamm + endung;
    for (int n = 2; d.exists(name); ++n)
        name = QStringLiteral("%1 (%2)%3").arg(stamm).arg(n).arg(endung);
    return d.filePath(name);
}

} // namespace

TFrameDokumente::TFrameDokumente(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(QStringLiteral("FrameDokumente"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* leiste = new QToolBar(this);
    leiste->setObjectName(QStringLiteral("ToolBar1"));
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(leiste);

    // Creates an action owned by the frame and connects it. Adding it to the frame as well lets
    // its shortcut work there, which F5 relies on, as that action otherwise sits only in a menu.
    auto aktion = [this](const char* name, const QString& text, auto fn) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, fn);
        addAction(a);
        return a;
    };
    ActionOeffnen = aktion("ActionOeffnen", QStringLiteral("Öffnen"), [this] { Oeffnen(); });
    ActionAufwaerts = aktion("ActionAufwaerts", QStringLiteral("Aufwärts"), [this] { Aufwaerts(); });
    // The new folder goes straight into name editing. An empty result means that it could not be
    // created, and then no editor opens.
    ActionNeuerOrdner = aktion("ActionNeuerOrdner", QStringLiteral("Neuer Ordner"), [this] {
        const QString neu = NeuerOrdner();
        if (!neu.isEmpty())
            aktiveAnsicht()->edit(modell_->index(neu));
    });
    // The empty handler is intended: the button opens its menu, and the menu's entries do the
    // work.
    ActionNeueDatei = aktion("ActionNeueDatei", QStringLiteral("Neue Datei"), [] {});
    auto* neuMenue = new QMenu(this);
    const std::pair<const char*, const char*> arten[]
        = { { "Textdokument", ".txt" }, { "HTML-Dokument", ".html" }, { "CSV-Datei", ".csv" } };
    for (const auto& [art, endung] : arten)
        neuMenue->addAction(QString::fromUtf8(art), this,
            [this, art = art, endung = endung] { NeueDatei(QString::fromUtf8(art), QString::fromLatin1(endung)); });
    ActionNeueDatei->setMenu(neuMenue);
    ActionImportieren = aktion("ActionImportieren", QStringLiteral("Importieren..."), [this] {
        const QStringList dateien = ui::openFileNames({ .caption = QStringLiteral("Importieren..."),
            .folder = aktuell_,
            .filters = { QStringLiteral("Alle Dateien (*)") },
            .parent = window() });
        // Cancelling the dialog gives an empty list. Importieren is not called then, because it
        // would discard the undo list of the previous import.
        if (!dateien.isEmpty())
            Importieren(dateien);
    });
    ActionImportRueckgaengig
        = aktion("ActionImportRueckgaengig", QStringLiteral("Import rückgängig"), [this] { ImportRueckgaengig(); });
    ActionElementLoeschen = aktion("ActionElementLoeschen", QStringLiteral("Löschen"), [this] { Loeschen(true); });
    auto* scanMenue = new QMenu(this);
    ActionScannenDialog
        = aktion("ActionScannenDialog", QStringLiteral("Dialog zum scannen öffnen..."), [this] { Scannen(true); });
    ActionDirektScannen
        = aktion("ActionDirektScannen", QStringLiteral("Direkt scannen..."), [this] { Scannen(false); });
    ActionScannerWahl = aktion("ActionScannerWahl", QStringLiteral("Scanner auswählen..."), [] {
#ifdef VELMARO_SCANNER
        MorvikScanner().ScannerAuswaehlen();
#endif
    });
    scanMenue->addAction(ActionScannenDialog);
    scanMenue->addAction(ActionDirektScannen);
    scanMenue->addSeparator();
    scanMenue->addAction(ActionScannerWahl);
    auto* scannen = new QAction(QStringLiteral("Scannen..."), this);
    scannen->setObjectName(QStringLiteral("ActionScannen"));
    scannen->setMenu(scanMenue);
#ifndef VELMARO_SCANNER
    scannen->setVisible(false);
#endif
    auto* ansichtMenue = new QMenu(this);
    auto* gruppe = new QActionGroup(this);
    const char* const ansichtNamen[4]
        = { "ActionAnsichtIcons", "ActionAnsichtKleineSymbole", "ActionAnsichtListe", "ActionAnsichtDetails" };
    const char* const ansichtTexte[4] = { "Große Symbole", "Kleine Symbole", "Liste", "Details" };
    // Pointers to the members let the loop below fill them. The position in these arrays is the
    // number passed to AnsichtSetzen (0 to 3), so the names, texts and members must keep the same
    // order there and here.
    QAction** ansichten[4]
        = { &ActionAnsichtIcons, &ActionAnsichtKleineSymbole, &ActionAnsichtListe, &ActionAnsichtDetails };
    for (int i = 0; i < 4; ++i) {
        *ansichten[i] = aktion(ansichtNamen[i], QString::fromUtf8(ansichtTexte[i]), [this, i] { AnsichtSetzen(i); });
        (*ansichten[i])->setCheckable(true);
        // The group is exclusive, so checking one view's action unchecks the previous one.
        gruppe->addAction(*ansichten[i]);
        ansichtMenue->addAction(*ansichten[i]);
    }
    ActionAnsichtAktualisieren = aktion("ActionAnsichtAktualisieren", QStringLiteral("Aktualisieren"), [this] {
        if (!aktuell_.isEmpty())
            Wechseln(aktuell_);
    });
    ActionAnsichtAktualisieren->setShortcut(QKeySequence(Qt::Key_F5));
    ansichtMenue->addSeparator();
    ansichtMenue->addAction(ActionAnsichtAktualisieren);
    auto* ansicht = new QAction(QStringLiteral("Ansicht"), this);
    ansicht->setObjectName(QStringLiteral("ActionAnsicht"));
    ansicht->setMenu(ansichtMenue);
    // The order here is the order on the toolbar. Buttons with a menu open it at a plain click,
    // since their own actions have nothing useful to trigger.
    for (QAction* a : { ActionOeffnen, ActionAufwaerts, ActionNeuerOrdner, ActionNeueDatei, scannen, ActionImportieren,
             ActionImportRueckgaengig, ActionElementLoeschen, ansicht }) {
        leiste->addAction(a);
        if (a->menu())
            if (auto* knopf = qobject_cast<QToolButton*>(leiste->widgetForAction(a)))
                knopf->setPopupMode(QToolButton::InstantPopup);
    }

    modell_ = new DateiModell(this);
    // The model is read-only by default; without this, names could not be edited in the views.
    modell_->setReadOnly(false);
    // The same filter as in Eintraege, so that the list of names there matches what the views
    // show.
    modell_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    stapel_ = new QStackedWidget(this);
    liste_ = new QListView(stapel_);
    liste_->setObjectName(QStringLiteral("ShellListView"));
    liste_->setModel(modell_);
    liste_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    liste_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    details_ = new QTreeView(stapel_);
    details_->setObjectName(QStringLiteral("ShellDetailsView"));
    details_->setModel(modell_);
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    details_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    details_->setSortingEnabled(true);
    stapel_->addWidget(liste_);
    stapel_->addWidget(details_);
    layout->addWidget(stapel_, 1);
    for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*> { liste_, details_ }) {
        // A folder is entered by the clicked index, whereas a file goes through Oeffnen, which
        // works on the selection and needs exactly one entry.
        connect(v, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
            const QString pfad = modell_->filePath(i);
            if (QFileInfo(pfad).isDir())
                Wechseln(pfad);
            else
                Oeffnen();
        });
        // setModel gives a view a new selection model, so this connection has to follow it. Each
        // view has its own selection.
        connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { aktionenAnpassen(); });
    }
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar1);
    // Has to come after the views and all actions exist: it switches the stack, checks an action
    // and runs aktionenAnpassen, which touches nearly all of them.
    AnsichtSetzen(0);
    aktionenAnpassen();
}

TFrameDokumente::~TFrameDokumente() = default;

QAbstractItemView* TFrameDokumente::aktiveAnsicht() const
{
    return ansicht_ == 3 ? static_cast<QAbstractItemView*>(details_) : liste_;
}

// True for the base folder itself and for what lies below it. The appended slash keeps siblings
// out: with the base "/dok/12", "/dok/12/a" is inside and "/dok/123" is not. Without a base
// nothing is inside.
bool TFrameDokumente::innerhalb(const QString& pfad) const
{
    if (basis_.isEmpty())
        return false;
    // links resolved: a link that points out of the base folder does not count as inside
    const QString b = kanonisch(basis_);
    const QString p = kanonisch(pfad);
    return p.compare(b, Qt::CaseInsensitive) == 0 || p.startsWith(b + QLatin1Char('/'), Qt::CaseInsensitive);
}

// Releases the previous folder first, even if it is the same one, and only then makes sure that
// the new one exists. An empty path therefore amounts to a plain Deactivate.
void TFrameDokumente::Activate(const QString& ordner)
{
    Deactivate();
    if (ordner.isEmpty())
        return;
    QDir().mkpath(ordner); // a failure shows an empty list
    // Must be set before Wechseln, which refuses every folder while the base is empty. If the
    // folder could not be created, Wechseln refuses too, aktuell_ stays empty and the actions that
    // need a folder stay disabled.
    basis_ = ordner;
    importiert_.clear();
    Wechseln(ordner);
}

void TFrameDokumente::Deactivate()
{
    // The copy outlives the clearing below, so the state is already reset when the folder is
    // released. A second call finds an empty base and releases nothing.
    QString basis = basis_;
    basis_.clear();
    aktuell_.clear();
    importiert_.clear();
    if (!basis.isEmpty())
        DokumenteOrdnerFreigeben(basis);
    aktionenAnpassen();
}

// The one place that sets the current folder. A refusal returns false and leaves folder, views and
// status line as they were. Calling it with the current folder serves as refresh.
bool TFrameDokumente::Wechseln(const QString& ordner)
{
    if (!innerhalb(ordner) || !QFileInfo(ordner).isDir())
        return false;
    aktuell_ = QDir::cleanPath(ordner);
    // setRootPath returns the index of the folder in the model. Both views get it, including the
    // hidden one, so a change of view stays in the same folder.
    const QModelIndex wurzel = modell_->setRootPath(aktuell_);
    liste_->setRootIndex(wurzel);
    details_->setRootIndex(wurzel);
    StatusBar1->setText(QStringLiteral("Speicherort: ") + QDir::toNativeSeparators(aktuell_));
    StatusBar1->setToolTip(QDir::toNativeSeparators(aktuell_));
    aktionenAnpassen();
    return true;
}

void TFrameDokumente::Aufwaerts()
{
    // Stops at the base folder. The comparison is made on resolved paths, so another spelling of
    // the base is recognised as well.
    if (aktuell_.isEmpty() || kanonisch(aktuell_).compare(kanonisch(basis_), Qt::CaseInsensitive) == 0)
        return;
    Wechseln(QFileInfo(aktuell_).absolutePath());
}

QStringList TFrameDokumente::Eintraege() const
{
    if (aktuell_.isEmpty())
        return {};
    // Reads the disk directly, because the model loads its entries in the background and may not
    // have them yet.
    return QDir(aktuell_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QStringList TFrameDokumente::Auswahl() const
{
    QStringList pfade;
    for (const QModelIndex& i : aktiveAnsicht()->selectionModel()->selectedRows())
        pfade.append(modell_->filePath(i));
    return pfade;
}

// Replaces the selection in the active view with the given names of the current folder; names the
// model cannot find are skipped.
void TFrameDokumente::Auswaehlen(const QStringList& namen)
{
    QItemSelectionModel* s = aktiveAnsicht()->selectionModel();
    s->clearSelection();
    for (const QString& n : namen) {
        const QModelIndex i = modell_->index(QDir(aktuell_).filePath(n));
        // Whole rows are selected because Auswahl uses selectedRows, which reports a row only if
        // all its columns are selected.
        if (i.isValid())
            s->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    aktionenAnpassen();
}

// Has to run after each change of folder, selection, view or import list. Three selected entries,
// for example, enable deleting but not opening, which needs exactly one.
void TFrameDokumente::aktionenAnpassen()
{
    const bool da = !aktuell_.isEmpty();
    const int gewaehlt = da ? int(aktiveAnsicht()->selectionModel()->selectedRows().size()) : 0;
    ActionOeffnen->setEnabled(gewaehlt == 1);
    ActionElementLoeschen->setEnabled(gewaehlt >= 1);
    ActionAufwaerts->setEnabled(da && kanonisch(aktuell_).compare(kanonisch(basis_), Qt::CaseInsensitive) != 0);
    for (QAction* a :
        { ActionNeuerOrdner, ActionNeueDatei, ActionImportieren, ActionScannenDialog, ActionDirektScannen })
        a->setEnabled(da);
    ActionImportRueckgaengig->setEnabled(!importiert_.empty());
}

// Copies the files into the current folder and returns how many succeeded. Existing files are
// kept, as a copy gets a free name: a second "Plan.pdf" becomes "Plan (2).pdf". Folders and
// missing files are skipped without a message.
int TFrameDokumente::Importieren(const QStringList& dateien)
{
    if (aktuell_.isEmpty())
        return 0;
    // Undo covers the latest import only, so the list starts afresh here.
    importiert_.clear();
    int anzahl = 0;
    for (const QString& d : dateien) {
        const QFileInfo quelle(d);
        if (!quelle.isFile())
            continue;
        // Only the last suffix counts as the extension: "a.tar.gz" splits into "a.tar" and ".gz",
        // and its duplicate is named "a.tar (2).gz".
        const QString ziel = freierName(aktuell_, quelle.completeBaseName(),
            quelle.suffix().isEmpty() ? QString() : QLatin1Char('.') + quelle.suffix());
        // With an error code copy_file does not throw for a failed copy, so the message names the
        // file and the loop goes on with the others.
        std::error_code fehler;
        std::filesystem::copy_file(quelle.absoluteFilePath().toStdString(), ziel.toStdString(), fehler);
        if (fehler) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Importieren..."),
                QStringLiteral("Die Datei \"%1\" konnte nicht kopiert werden:\r\n%2")
                    .arg(quelle.fileName(), QString::fromStdString(fehler.message())),
                ui::buttons(ui::Ok) });
            continue;
        }
        importiert_.push_back(ziel);
        ++anzahl;
    }
    aktionenAnpassen();
    return anzahl;
}

// Works from full paths, so it also reaches the copies after the user has moved to another folder
// below the base. The list is emptied even if a file could not be removed; there is no second
// attempt.
void TFrameDokumente::ImportRueckgaengig()
{
    for (const QString& d : importiert_)
        if (innerhalb(QFileInfo(d).absolutePath()))
            QFile::remove(d);
    importiert_.clear();
    aktionenAnpassen();
}

// Returns the number of selected entries removed without error; a folder counts as one, whatever
// it held. It returns 0 if nothing may be deleted or the user declines.
int TFrameDokumente::Loeschen(bool fragen)
{
    QStringList pfade;
    // only what lies below the base folder, never the base folder itself
    for (const QString& p : Auswahl())
        if (innerhalb(QFileInfo(p).absolutePath()) && kanonisch(p) != kanonisch(basis_))
            pfade.append(p);
    if (pfade.isEmpty())
        return 0;
    if (fragen
        && ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschen..."),
               pfade.size() == 1
                   ? QStringLiteral("Soll \"%1\" wirklich gelöscht werden?").arg(QFileInfo(pfade.front()).fileName())
                   : QStringLiteral("Sollen die %1 markierten Elemente wirklich gelöscht werden?").arg(pfade.size()),
               ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
        return 0;
    int anzahl = 0;
    for (const QString& p : pfade) {
        std::error_code fehler;
        // a link goes as a link, what it points to stays
        std::filesystem::remove_all(p.toStdString(), fehler);
        if (!fehler)
            ++anzahl;
    }
    aktionenAnpassen();
    return anzahl;
}

QString TFrameDokumente::NeuerOrdner()
{
    if (aktuell_.isEmpty())
        return {};
    const QString neu = freierName(aktuell_, QStringLiteral("Neuer Ordner"), QString());
    return QDir().mkdir(neu) ? neu : QString();
}

QString TFrameDokumente::NeueDatei(const QString& art, const QString& endung)
{
    if (aktuell_.isEmpty())
        return {};
    const QString neu = freierName(aktuell_, QStringLiteral("Neues ") + art, endung);
    QFile f(neu);
    // NewOnly fails if the file has come into being since freierName looked, so nothing is
    // overwritten. On success an empty file remains, such as "Neues Textdokument.txt"; on failure
    // the result is empty.
    return f.open(QIODevice::NewOnly) ? neu : QString();
}

// Built without VELMARO_SCANNER, this always returns false, and the constructor hides the scan
// button to match.
bool TFrameDokumente::Scannen(bool dialog)
{
#ifdef VELMARO_SCANNER
    if (aktuell_.isEmpty())
        return false;
    TMorvikScanner& s = MorvikScanner();
    // The target path is taken from the folder shown now, so it has to be set before each Execute.
    s.Dateiname = QDir(aktuell_).filePath(QStringLiteral("Neue Scannerdatei.png"));
    return s.Execute(this, dialog);
#else
    (void)dialog;
    return false;
#endif
}

void TFrameDokumente::Oeffnen()
{
    const QStringList a = Auswahl();
    if (a.size() != 1)
        return;
    if (QFileInfo(a.front()).isDir())
        Wechseln(a.front());
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(a.front()));
}

// Takes 0 to 3 in the order of the view actions and clamps other values: 7 gives the details, -1
// the large icons. The first three share the list view and differ only in its settings.
void TFrameDokumente::AnsichtSetzen(int art)
{
    ansicht_ = std::clamp(art, 0, 3);
    const QAction* a[4] = { ActionAnsichtIcons, ActionAnsichtKleineSymbole, ActionAnsichtListe, ActionAnsichtDetails };
    const_cast<QAction*>(a[ansicht_])->setChecked(true);
    if (ansicht_ == 3) {
        stapel_->setCurrentWidget(details_);
    } else {
        stapel_->setCurrentWidget(liste_);
        liste_->setViewMode(ansicht_ == 2 ? QListView::ListMode : QListView::IconMode);
        // Flow and wrapping are set explicitly because list mode by itself does not wrap; this way
        // the names fill one column after another. The empty grid size further down removes the
        // fixed cells of the large icons.
        liste_->setFlow(ansicht_ == 2 ? QListView::TopToBottom : QListView::LeftToRight);
        liste_->setWrapping(true);
        liste_->setIconSize(ansicht_ == 0 ? QSize(48, 48) : QSize(16, 16));
        liste_->setGridSize(ansicht_ == 0 ? QSize(96, 80) : QSize());
        liste_->setResizeMode(QListView::Adjust);
    }
    // The active view may have changed, and with it the selection that the actions depend on.
    aktionenAnpassen();
}

namespace {

// Shows the browser of slot 0 or 1 in the page, creating it at first use and otherwise moving the
// existing one there. A page without a layout gets one without margins. The result is always
// false.
bool zeigen(int welcher, QWidget* seite, const QString& ordner)
{
    ui::WaitCursor sanduhr;
    if (!browser[welcher]) {
        browser[welcher] = new TFrameDokumente(seite);
        browser[welcher]->setObjectName(
            welcher == 0 ? QStringLiteral("FrameDokumente") : QStringLiteral("FrameDokumenteAusForms"));
    }
    TFrameDokumente* b = browser[welcher];
    b->setParent(seite);
    if (seite) {
        if (!seite->layout()) {
            auto* l = new QVBoxLayout(seite);
            l->setContentsMargins(0, 0, 0, 0);
        }
        seite->layout()->addWidget(b);
    }
    b->Activate(ordner);
    // A widget moved to a new parent is hidden by Qt, so it has to be shown again.
    b->show();
    return false;
}

bool freigeben(int welcher)
{
    ui::WaitCursor sanduhr;
    if (TFrameDokumente* b = browser[welcher]) {
        // Must precede the delete, as the destructor does not release the folder itself. The
        // delete also sets the QPointer to null, so a repeated call does nothing.
        b->Deactivate();
        b->hide();
        delete b;
    }
    return false;
}

} // namespace

bool FrameDokumenteActivate(QWidget* seite, const QString& ordner)
{
    return zeigen(0, seite, ordner);
}

bool FrameDokumenteDeactivate()
{
    return freigeben(0);
}

bool FrameDokumenteActivateAusForms(QWidget* seite, const QString& ordner)
{
    return zeigen(1, seite, ordner);
}

bool FrameDokumenteDeactivateAusForms()
{
    return freigeben(1);
}

// Null before the first activation and after deactivation, so callers have to check the result;
// the same holds for FrameDokumenteAusForms.
TFrameDokumente* FrameDokumente()
{
    return browser[0];
}

TFrameDokumente* FrameDokumenteAusForms()
{
    return browser[1];
}
