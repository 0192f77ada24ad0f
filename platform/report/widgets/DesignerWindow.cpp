/*
 * Builds the window in which a report template is edited and keeps its views in step with the one
 * template in t_. An edit follows a fixed path: snapshot() stores the XML for undo, the template
 * is altered, then changed() refills the tree, property grid, program pane and canvas and
 * announces the change. The selection is a component name and a band index rather than a pointer,
 * so it can be looked up again after undo has replaced the template. Typed program text reaches
 * the template through applyProgramText(), which runs before the program, the tab or the window
 * changes.
 */
#include "platform/report/widgets/DesignerWindow.h"

#include "platform/report/script/FunctionRegistry.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/report/widgets/internal/DesignCanvas.h"
#include "platform/ui/core/Message.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace report {

using namespace designer;

namespace {

struct PaletteEntry
{
    ComponentKind kind;
    // Held as UTF-8 and read back with fromUtf8, as captions such as "Kontrollkästchen" hold
    // characters outside ASCII.
    const char* caption;
};
const PaletteEntry kPalette[] = {
    { ComponentKind::Label, "Beschriftung" },
    { ComponentKind::Text, "Datenfeld" },
    { ComponentKind::Memo, "Memo" },
    { ComponentKind::RichText, "Formatierter Text" },
    { ComponentKind::Calc, "Berechnung" },
    { ComponentKind::SysVar, "Systemfeld" },
    { ComponentKind::Image, "Bild" },
    { ComponentKind::CheckBox, "Kontrollkästchen" },
    { ComponentKind::Line, "Linie" },
    { ComponentKind::Shape, "Form" },
    { ComponentKind::Region, "Bereich" },
    { ComponentKind::Chart, "Diagramm" },
};

} // namespace

// ---- the window

DesignerWindow::DesignerWindow(Template t, PipelineSet samples, const QString& path, QWidget* parent)
    : QMainWindow(parent)
    , t_(std::move(t))
    , samples_(std::move(samples))
    , path_(path)
{
    setObjectName(QStringLiteral("VorlagenDesigner"));
    setWindowTitle(QStringLiteral("Vorlagen-Designer"));
    setWindowModality(Qt::ApplicationModal);
    // The serialised template is the baseline for isModified() and for the star in the title, so a
    // newly opened window counts as unmodified.
    saved_ = t_.toXml();

    buildMenus();

    buildPalette();

    // centre: tabs of design, programs, preview, XML
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Reiter"));
    auto* designSplit = new QSplitter(Qt::Horizontal);
    designSplit->setObjectName(QStringLiteral("Aufteilung"));
    auto* left = new QSplitter(Qt::Vertical);
    structure_ = new QTreeWidget;
    structure_->setObjectName(QStringLiteral("Struktur"));
    structure_->setHeaderLabel(QStringLiteral("Struktur"));
    fields_ = new FieldTree;
    fields_->setObjectName(QStringLiteral("Felder"));
    fields_->setHeaderLabel(QStringLiteral("Datenfelder"));
    fields_->setDragEnabled(true);
    left->addWidget(structure_);
    left->addWidget(fields_);
    auto* scroll = new QScrollArea;
    canvas_ = new DesignCanvas(*this);
    scroll->setWidget(canvas_);
    scroll->setBackgroundRole(QPalette::Dark);
    properties_ = new QTableWidget(0, 2);
    properties_->setObjectName(QStringLiteral("Eigenschaften"));
    properties_->setHorizontalHeaderLabels({ QStringLiteral("Eigenschaft"), QStringLiteral("Wert") });
    properties_->horizontalHeader()->setStretchLastSection(true);
    properties_->verticalHeader()->hide();
    designSplit->addWidget(left);
    designSplit->addWidget(scroll);
    designSplit->addWidget(properties_);
    designSplit->setStretchFactor(1, 1);
    designSplit->setSizes({ 180, 600, 220 });
    tabs_->addTab(designSplit, QStringLiteral("Entwurf"));

    auto* programPage = new QSplitter(Qt::Horizontal);
    programs_ = new QListWidget;
    programs_->setObjectName(QStringLiteral("Programme"));
    auto* middle = new QWidget;
    auto* middleLayout = new QVBoxLayout(middle);
    programText_ = new QPlainTextEdit;
    programText_->setObjectName(QStringLiteral("Programmtext"));
    programText_->setFont(QFont(QStringLiteral("Liberation Mono"), 10));
    auto* check = new QPushButton(QStringLiteral("&Prüfen"));
    check->setObjectName(QStringLiteral("ButtonPruefen"));
    checkMessages_ = new QListWidget;
    checkMessages_->setObjectName(QStringLiteral("Meldungen"));
    checkMessages_->setMaximumHeight(90);
    middleLayout->addWidget(programText_);
    middleLayout->addWidget(check);
    middleLayout->addWidget(checkMessages_);
    functions_ = new QTreeWidget;
    functions_->setObjectName(QStringLiteral("Funktionen"));
    functions_->setHeaderLabel(QStringLiteral("Funktionen"));
    programPage->addWidget(programs_);
    programPage->addWidget(middle);
    programPage->addWidget(functions_);
    programPage->setSizes({ 150, 500, 250 });
    tabs_->addTab(programPage, QStringLiteral("Programme"));

    auto* previewPage = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewPage);
    previewStatus_ = new QLabel;
    preview_ = new PreviewWidget;
    previewLayout->addWidget(previewStatus_);
    previewLayout->addWidget(preview_, 1);
    tabs_->addTab(previewPage, QStringLiteral("Vorschau"));

    auto* xmlPage = new QWidget;
    auto* xmlLayout = new QVBoxLayout(xmlPage);
    xml_ = new QPlainTextEdit;
    xml_->setObjectName(QStringLiteral("XmlText"));
    xml_->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
    xml_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* applyXmlButton = new QPushButton(QStringLiteral("XML &übernehmen"));
    applyXmlButton->setObjectName(QStringLiteral("ButtonXmlUebernehmen"));
    xmlStatus_ = new QLabel;
    xmlStatus_->setObjectName(QStringLiteral("XmlStatus"));
    xmlLayout->addWidget(xml_);
    xmlLayout->addWidget(xmlStatus_);
    xmlLayout->addWidget(applyXmlButton);
    tabs_->addTab(xmlPage, QStringLiteral("XML"));
    setCentralWidget(tabs_);
    statusBar();

    fillFieldList();
    fillFunctions();
    // a double click writes the function's name into the program
    connect(functions_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Category rows carry no name in this role, so a double click on them inserts nothing. A
        // row for Copy inserts "Copy(" at the cursor.
        const QString name = item->data(0, Qt::UserRole).toString();
        if (!name.isEmpty())
            programText_->insertPlainText(name + QLatin1Char('('));
    });

    connect(structure_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // Component rows hold a name and band -1, band rows an empty name and their index, and the
        // root an empty name and -1. The name is tested first, and a click on the root changes
        // nothing.
        const QString name = item->data(0, Qt::UserRole).toString();
        const int band = item->data(0, Qt::UserRole + 1).toInt();
        if (!name.isEmpty())
            selectComponent(name);
        else if (band >= 0)
            selectBand(band);
    });
    connect(properties_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // Filling the grid also raises cellChanged; without the filling_ test each cell written by
        // fillProperties() would come back as an edit. Column 0 holds the attribute names, which
        // are not edited.
        if (filling_ || column != 1)
            return;
        setProperty(properties_->item(row, 0)->data(Qt::UserRole).toString(), properties_->item(row, 1)->text());
    });
    connect(programs_, &QListWidget::currentRowChanged, this, &DesignerWindow::selectProgram);
    connect(check, &QPushButton::clicked, this, [this] {
        if (program_ >= 0 && size_t(program_) < t_.programs().size())
            checkProgram(t_.programs()[size_t(program_)]->name());
    });
    connect(applyXmlButton, &QPushButton::clicked, this, [this] { applyXml(xml_->toPlainText()); });
    // Connected after the tabs were added, because adding the first tab already raises
    // currentChanged. The program text is applied first so that the preview and the XML show what
    // was just typed.
    connect(tabs_, &QTabWidget::currentChanged, this, [this, previewPage, xmlPage](int index) {
        applyProgramText();
        if (index == 1)
            fillFunctions();
        if (tabs_->widget(index) == previewPage)
            refreshPreview();
        else if (tabs_->widget(index) == xmlPage) {
            // The text is written anew from the template on each visit to the tab, so XML that was
            // typed but not applied does not outlast a change of tab.
            xml_->setPlainText(QString::fromUtf8(t_.toXml()));
            xmlStatus_->clear();
        }
    });
    // Comes after all widgets exist, since it fills the tree, grid, program list and canvas. It is
    // refresh() and not changed(), so opening the window emits no templateChanged.
    refresh();
    resize(1100, 720);
}

// the menus: file, edit and help
void DesignerWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    new_ = file->addAction(QStringLiteral("&Neu"), this, &DesignerWindow::newTemplate);
    open_ = file->addAction(QStringLiteral("Ö&ffnen..."), this, &DesignerWindow::openTemplate);
    save_ = file->addAction(QStringLiteral("&Speichern"), this, [this] { save(); });
    save_->setShortcut(QKeySequence::Save);
    // A path has to be chosen first; when the question is cancelled nothing is written.
    saveAs_ = file->addAction(QStringLiteral("Speichern &unter..."), this, [this] {
        if (askSavePath())
            save();
    });
    file->addSeparator();
    file->addAction(QStringLiteral("Seite &einrichten..."), this, &DesignerWindow::pageSetup);
    file->addSeparator();
    file->addAction(QStringLiteral("&Schließen"), this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    undoAction_ = edit->addAction(QStringLiteral("&Rückgängig"), this, &DesignerWindow::undo);
    undoAction_->setShortcut(QKeySequence::Undo);
    // Stays disabled until snapshot() has put a first state on the undo stack.
    undoAction_->setEnabled(false);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    help_ = help->addAction(QStringLiteral("&Hilfe"), this, [this] {
        ui::showMessage({ .icon = ui::Icon::Information,
            .caption = QStringLiteral("Vorlagen-Designer"),
            .text = QStringLiteral("Komponenten aus der Palette oder Felder aus der Feldliste auf ein Band ziehen, "
                                   "mit der Maus oder den Pfeiltasten verschieben (Umschalt: Größe ändern), "
                                   "Eigenschaften rechts bearbeiten."),
            .parent = this });
    });
}

// the palette: a button per kind of component, then one per kind of band
void DesignerWindow::buildPalette()
{
    QToolBar* palette = addToolBar(QStringLiteral("Palette"));
    palette->setObjectName(QStringLiteral("Palette"));
    for (const PaletteEntry& e : kPalette) {
        QAction* a = palette->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QStringLiteral("Palette_") + componentElement(e.kind));
        const ComponentKind kind = e.kind;
        // With nothing selected selectedBand_ is -1 and the component goes to band 0. With a
        // component selected it is the band holding that component, so the new one lands beside
        // it.
        connect(a, &QAction::triggered, this,
            [this, kind] { addComponent(kind, std::max(0, selectedBand_), QPointF(0, 0)); });
    }
    palette->addSeparator();
    for (BandKind k : { BandKind::Title, BandKind::PageHeader, BandKind::Detail, BandKind::Summary,
             BandKind::PageFooter, BandKind::PageStyle }) {
        // bandCaption() takes a band, so a temporary one carries the kind just to get its caption.
        Band probe;
        probe.kind = k;
        QAction* a = palette->addAction(QStringLiteral("+ ") + bandCaption(probe));
        // The kind is captured by value because the loop variable is gone by the time the button
        // is pressed. The test for an existing band comes before snapshot(), so a refused click
        // leaves no empty undo step.
        connect(a, &QAction::triggered, this, [this, k] {
            if (t_.band(k))
                return; // one band of each kind
            snapshot();
            t_.addBand(k, 20);
            changed();
        });
    }
}

// the field list: the fields of the sample pipelines the designer shows
void DesignerWindow::fillFieldList()
{
    // A pipeline gets its top row even if none of its fields is marked visible in the designer.
    // The label is shown as a tool tip only; the row's text is the field name.
    for (const auto& p : samples_.all()) {
        auto* top = new QTreeWidgetItem(fields_, { p->name() });
        for (const FieldDef& f : p->fields())
            if (f.designerVisible) {
                auto* item = new QTreeWidgetItem(top, { f.name });
                item->setToolTip(0, f.label);
            }
        top->setExpanded(true);
    }
}

DesignerWindow::~DesignerWindow() = default;

// Flattens the template into the list that band indexes refer to; selectedBand_ and the band rows
// of the tree count in it. A group contributes its header and then its footer, each only if
// present: a title, a group with both and a detail band give title 0, header 1, footer 2, detail
// 3. The pointers belong to the template, so the list is fetched anew for each use and not kept
// across an undo.
std::vector<Band*> DesignerWindow::canvasBands() const
{
    std::vector<Band*> out;
    for (const auto& n : t_.root().children) {
        if (n->type() == Node::Type::Band)
            out.push_back(static_cast<Band*>(n.get()));
        else if (n->type() == Node::Type::Group) {
            const auto* g = static_cast<const Group*>(n.get());
            if (Band* h = g->header())
                out.push_back(h);
            if (Band* f = g->footer())
                out.push_back(f);
        }
    }
    return out;
}

QAction* DesignerWindow::action(Command c) const
{
    switch (c) {
    case Command::New:
        return new_;
    case Command::Open:
        return open_;
    case Command::SaveAs:
        return saveAs_;
    case Command::Help:
        return help_;
    }
    return nullptr;
}

void DesignerWindow::setCommandVisible(Command c, bool visible)
{
    // action() gives null for a value outside the enumeration, which is then ignored.
    if (QAction* a = action(c))
        a->setVisible(visible);
    // the help menu holds the help command alone
    if (c == Command::Help && help_)
        if (auto* menu = qobject_cast<QMenu*>(help_->parent()))
            menu->menuAction()->setVisible(visible);
}

void DesignerWindow::setSettingsFile(const QString& path)
{
    settingsFile_ = path;
}

void DesignerWindow::showEvent(QShowEvent* e)
{
    // Without a settings file the size set in the constructor stands. On a first run the values
    // are missing, and Qt leaves geometry and state unchanged when given empty byte arrays.
    if (!settingsFile_.isEmpty()) {
        QSettings s(settingsFile_, QSettings::IniFormat);
        restoreGeometry(s.value(QStringLiteral("Designer/Geometrie")).toByteArray());
        restoreState(s.value(QStringLiteral("Designer/Zustand")).toByteArray());
    }
    QMainWindow::showEvent(e);
}

void DesignerWindow::saveSettings() const
{
    if (settingsFile_.isEmpty())
        return;
    QSettings s(settingsFile_, QSettings::IniFormat);
    s.setValue(QStringLiteral("Designer/Geometrie"), saveGeometry());
    // Qt matches toolbars by object name when restoring a state, so renaming the palette toolbar
    // would lose its stored place.
    s.setValue(QStringLiteral("Designer/Zustand"), saveState());
}

void DesignerWindow::closeEvent(QCloseEvent* e)
{
    // Has to come before the question, so that a question built on isModified() also counts text
    // still in the program editor.
    applyProgramText();
    if (closeQuestion_ && !closeQuestion_()) {
        // A refused close saves no settings and does not emit closed(), so exec() goes on waiting.
        e->ignore();
        return;
    }
    saveSettings();
    e->accept();
    emit closed();
}

bool DesignerWindow::isModified() const
{
    // Compares serialised bytes instead of keeping a flag, so a template brought back to its saved
    // XML counts as unmodified again. Text still in the program editor is not seen until it has
    // been applied.
    return t_.toXml() != saved_;
}

void DesignerWindow::exec()
{
    QEventLoop loop;
    // Connected before the window is shown, so that a close at any later moment ends the loop. The
    // loop hangs on the closed() signal, not on the window being hidden.
    connect(this, &DesignerWindow::closed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

// ---- selection and properties

void DesignerWindow::selectComponent(const QString& name)
{
    selectedName_ = name;
    // Stays -1 when no component has this name; selectedNode() then finds nothing and the grid is
    // emptied.
    selectedBand_ = -1;
    const auto bands = canvasBands();
    if (Component* c = t_.findByName(name))
        for (size_t i = 0; i < bands.size(); ++i) {
            // components() gives one level only, so a stack walks down through nested components.
            // One deep inside a region is thus still traced to the band that holds it.
            std::vector<Component*> stack = bands[i]->components();
            while (!stack.empty()) {
                Component* x = stack.back();
                stack.pop_back();
                if (x == c)
                    selectedBand_ = int(i);
                for (Component* child : x->components())
                    stack.push_back(child);
            }
        }
    fillProperties();
    canvas_->update();
}

void DesignerWindow::selectBand(int index)
{
    selectedName_.clear();
    selectedBand_ = index;
    fillProperties();
    canvas_->update();
}

Component* DesignerWindow::selectedComponent() const
{
    return selectedName_.isEmpty() ? nullptr : t_.findByName(selectedName_);
}

Node* DesignerWindow::selectedNode() const
{
    // The component takes precedence: selectedBand_ is also set while a component is selected, and
    // counts as the selection only when the name is empty or no longer found. The range test
    // covers an index left over from a template with more bands.
    if (Component* c = selectedComponent())
        return c;
    const auto bands = canvasBands();
    if (selectedBand_ >= 0 && size_t(selectedBand_) < bands.size())
        return bands[size_t(selectedBand_)];
    return nullptr;
}

bool DesignerWindow::setProperty(const QString& attribute, const QString& value)
{
    Node* n = selectedNode();
    // An unchanged value returns true without a snapshot, so leaving a cell as it was adds no undo
    // step. False is returned only when nothing is selected.
    if (!n || attribute.isEmpty() || n->attr(attribute) == value)
        return n != nullptr;
    snapshot();
    n = selectedNode(); // the snapshot leaves the template as it was
    if (value.isEmpty())
        n->removeAttr(attribute);
    else
        n->setAttr(attribute, value);
    // The selection is held by name and must follow a rename before changed() refills the grid, or
    // the lookup would fail. If the name is emptied, the selection falls back to the component's
    // band.
    if (attribute == QLatin1String("name") && n->type() == Node::Type::Component)
        selectedName_ = value;
    changed();
    return true;
}

void DesignerWindow::fillProperties()
{
    // Set for the whole rebuild, because setItem() raises cellChanged and the handler would
    // otherwise call setProperty() in the middle of it.
    filling_ = true;
    properties_->setRowCount(0);
    if (Node* n = selectedNode()) {
        // The canonical attributes come first and get a row even if not set, so they can be filled
        // in. Attributes present on the node but outside that list follow, with their names in
        // dark red.
        QStringList names = n->canonicalOrder();
        for (const Attribute& a : n->attributes())
            if (!names.contains(a.first))
                names.append(a.first); // unknown ones as raw text
        properties_->setRowCount(int(names.size()));
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* key = new QTableWidgetItem(names[i]);
            key->setData(Qt::UserRole, names[i]);
            // Enabled but not editable: the name column only identifies the attribute, and the
            // cell handler reads it back from the user role.
            key->setFlags(Qt::ItemIsEnabled);
            if (!n->canonicalOrder().contains(names[i]))
                key->setForeground(Qt::darkRed);
            properties_->setItem(int(i), 0, key);
            properties_->setItem(int(i), 1, new QTableWidgetItem(n->attr(names[i])));
        }
    }
    filling_ = false;
}

void DesignerWindow::fillStructure()
{
    structure_->clear();
    auto* root = new QTreeWidgetItem(structure_, { t_.name().isEmpty() ? QStringLiteral("Bericht") : t_.name() });
    // The explicit -1 is needed: a missing value converts to 0, and a click on the root would then
    // select the first band.
    root->setData(0, Qt::UserRole + 1, -1);
    // A std::function rather than auto, since the lambda calls itself for the children of each
    // component.
    const std::function<void(QTreeWidgetItem*, const std::vector<Component*>&)> add
        = [&](QTreeWidgetItem* parent, const std::vector<Component*>& list) {
              for (Component* c : list) {
                  auto* item = new QTreeWidgetItem(
                      parent, { QStringLiteral("%1: %2").arg(componentElement(c->kind()), c->name) });
                  item->setData(0, Qt::UserRole, c->name);
                  item->setData(0, Qt::UserRole + 1, -1);
                  add(item, c->components());
              }
          };
    const auto bands = canvasBands();
    for (size_t i = 0; i < bands.size(); ++i) {
        auto* item = new QTreeWidgetItem(root, { bandCaption(*bands[i]) });
        // The same index that selectBand() takes, valid because both sides count in canvasBands()
        // order. The tree is rebuilt after each change, which keeps the two in step.
        item->setData(0, Qt::UserRole + 1, int(i));
        add(item, bands[i]->components());
    }
    structure_->expandAll();
}

void DesignerWindow::fillPrograms()
{
    // Clearing and refilling the list moves its current row. Unblocked, that would call
    // selectProgram(), which writes the editor's text into whichever program is current at that
    // moment.
    const QSignalBlocker block(programs_);
    programs_->clear();
    for (NamedNode* p : t_.programs())
        programs_->addItem(p->name());
    // Keeps the current program where possible and otherwise returns to the first. With program_
    // at 2 and only two programs left, it becomes -1 and then 0; with no programs it stays -1.
    if (program_ >= programs_->count())
        program_ = -1;
    if (program_ < 0 && programs_->count() > 0)
        program_ = 0;
    programs_->setCurrentRow(program_);
    // Set by hand because the list's signals are blocked. This replaces whatever the editor shows,
    // so typed text has to be applied beforehand to be kept.
    programText_->setPlainText(program_ >= 0 ? t_.programs()[size_t(program_)]->text : QString());
}

void DesignerWindow::fillFunctions()
{
    functions_->clear();
    QHash<QString, QTreeWidgetItem*> categories;
    const auto add = [&](const QString& category, const script::Function& f) {
        // A reference into the hash: a new category yields a null pointer, and the item created
        // below is stored through it. Later functions of that category then join the same branch.
        QTreeWidgetItem*& cat = categories[category];
        if (!cat) {
            cat = new QTreeWidgetItem(functions_, { category });
            cat->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(cat, { f.signature.isEmpty() ? f.name : f.signature });
        // The row may show a full signature, but the bare name is stored for the double click to
        // insert.
        item->setData(0, Qt::UserRole, f.name);
    };
    for (const char* name : { "Copy", "Pos", "Length", "UpperCase", "LowerCase", "Trim", "IntToStr", "StrToInt",
             "FloatToStr", "FormatFloat", "FormatDateTime", "DateToStr", "Date", "Now", "IsNull", "IIf" })
        if (const script::Function* f = script::builtin(QString::fromLatin1(name)))
            add(QStringLiteral("Standardfunktionen"), *f);
    for (const script::Function& f : script::FunctionRegistry::instance().functions())
        add(f.category.isEmpty() ? QStringLiteral("Weitere") : f.category, f);
}

void DesignerWindow::selectProgram(int row)
{
    // Must run while program_ still names the old program; after the assignment below, the old
    // text would be written into the newly chosen one.
    applyProgramText();
    program_ = row;
    programText_->setPlainText(
        row >= 0 && size_t(row) < t_.programs().size() ? t_.programs()[size_t(row)]->text : QString());
    checkMessages_->clear();
}

void DesignerWindow::applyProgramText()
{
    const auto programs = t_.programs();
    if (program_ < 0 || size_t(program_) >= programs.size())
        return;
    // Without this test each change of tab or program would add an undo step. As text is applied
    // in one piece, a whole round of typing is undone at once.
    if (programs[size_t(program_)]->text == programText_->toPlainText())
        return;
    snapshot();
    t_.programs()[size_t(program_)]->text = programText_->toPlainText();
    changed();
}

QStringList DesignerWindow::checkProgram(const QString& name)
{
    // The check reads the text in the template, so what is in the editor has to get there first.
    applyProgramText();
    QStringList out;
    const auto programs = t_.programs();
    for (size_t i = 0; i < programs.size(); ++i)
        if (NamedNode* p = programs[i]; p->name().compare(name, Qt::CaseInsensitive) == 0) {
            if (program_ != int(i))
                programs_->setCurrentRow(int(i)); // shows its text
            for (const script::Fault& f : script::check(p->text))
                out.append(QStringLiteral("Zeile %1, Spalte %2: %3").arg(f.line).arg(f.column).arg(f.message));
            // A program without faults still yields one line saying so. An empty result therefore
            // means that no program has this name, not that the check passed.
            if (out.isEmpty())
                out.append(QStringLiteral("Das Programm \"%1\" enthält keine Fehler.").arg(p->name()));
        }
    // Filled only after the loop, because switching the row above runs selectProgram(), which
    // clears this list.
    checkMessages_->clear();
    checkMessages_->addItems(out);
    return out;
}

// ---- changes and undo

void DesignerWindow::snapshot()
{
    // Stores the whole template as XML, so one undo step covers any kind of edit. It has to be
    // called before the template is touched; afterwards it would record the new state and undo
    // would do nothing visible.
    undo_.push_back(t_.toXml());
    undoAction_->setEnabled(true);
}

void DesignerWindow::changed()
{
    refresh();
    emit templateChanged();
}

void DesignerWindow::refresh()
{
    fillStructure();
    fillProperties();
    fillPrograms();
    canvas_->relayout();
    // The star comes from comparing with the saved bytes, so it also disappears when undo leads
    // back to the saved state.
    setWindowTitle(QStringLiteral("Vorlagen-Designer - %1%2")
                       .arg(path_.isEmpty() ? QStringLiteral("(neu)") : path_,
                           t_.toXml() == saved_ ? QString() : QStringLiteral(" *")));
}

void DesignerWindow::undo()
{
    if (undo_.empty())
        return;
    // Replaces all nodes, so pointers to components or bands taken earlier are no longer valid.
    // The state being left is not stored, hence there is no redo.
    t_ = Template::fromXml(undo_.back(), path_);
    undo_.pop_back();
    undoAction_->setEnabled(!undo_.empty());
    changed();
}

QString DesignerWindow::uniqueName(const QString& base) const
{
    // Counts from 1 and takes the first free number, so gaps are reused: with Label1 and Label3
    // present, the base "Label" gives Label2.
    for (int i = 1;; ++i) {
        const QString n = base + QString::number(i);
        if (!t_.findByName(n))
            return n;
    }
}

} // namespace report
