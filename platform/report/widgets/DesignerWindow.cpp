#include "platform/report/widgets/DesignerWindow.h"

#include "platform/report/Error.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/PageSetup.h"
#include "platform/report/richtext/RtfConverter.h"
#include "platform/report/script/FunctionRegistry.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/rtl/Rtf.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace report {

namespace {

constexpr double kGrid = 0.5; // mm
constexpr double kCaption = 5; // mm above each band for its name
constexpr double kGap = 2; // mm between bands
const char* const kFieldMime = "application/x-velmaro-report-field";

double snap(double mm)
{
    return std::round(mm / kGrid) * kGrid;
}

QString bandCaption(const Band& b)
{
    static const QHash<BandKind, QString> names {
        { BandKind::PageStyle, QStringLiteral("Seitenhintergrund") },
        { BandKind::Title, QStringLiteral("Titel") },
        { BandKind::PageHeader, QStringLiteral("Seitenkopf") },
        { BandKind::Detail, QStringLiteral("Detail") },
        { BandKind::Summary, QStringLiteral("Zusammenfassung") },
        { BandKind::PageFooter, QStringLiteral("Seitenfuß") },
        { BandKind::GroupHeader, QStringLiteral("Gruppenkopf") },
        { BandKind::GroupFooter, QStringLiteral("Gruppenfuß") },
    };
    QString s = names.value(b.kind, bandKindName(b.kind));
    if (!b.name.isEmpty())
        s += QStringLiteral(" (%1)").arg(b.name);
    return s;
}

struct PaletteEntry
{
    ComponentKind kind;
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

// a template that cannot be read or written
void showError(QWidget* parent, const QString& text)
{
    ui::showMessage(
        { .icon = ui::Icon::Error, .caption = QStringLiteral("Vorlagen-Designer"), .text = text, .parent = parent });
}

} // namespace

// ---- the page canvas

class DesignCanvas : public QWidget
{
public:
    explicit DesignCanvas(DesignerWindow& w)
        : QWidget(&w)
        , w_(w)
    {
        setObjectName(QStringLiteral("DesignCanvas"));
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        setMouseTracking(true);
    }

    double zoom = 1.0;

    double pxPerMm() const { return logicalDpiX() / 25.4 * zoom; }

    // top of each band in canvas millimetres
    std::vector<double> bandTops() const
    {
        std::vector<double> tops;
        double y = kCaption;
        for (Band* b : w_.canvasBands()) {
            tops.push_back(y);
            y += b->height + kGap + kCaption;
        }
        return tops;
    }

    QSize sizeHint() const override
    {
        const PageSetup& ps = w_.t_.pageSetup();
        double h = kCaption;
        for (Band* b : w_.canvasBands())
            h += b->height + kGap + kCaption;
        return QSize(int((ps.printableWidth() + 10) * pxPerMm()), int(h * pxPerMm()) + 20);
    }

    void relayout()
    {
        resize(sizeHint());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
        const double s = pxPerMm();
        const double width = w_.t_.pageSetup().printableWidth();
        const auto bands = w_.canvasBands();
        const auto tops = bandTops();
        QFont small = font();
        small.setPixelSize(std::max(8, int(3 * s)));
        for (size_t i = 0; i < bands.size(); ++i) {
            const Band& b = *bands[i];
            const QRectF area(0, tops[i] * s, width * s, b.height * s);
            p.setPen(Qt::black);
            p.setFont(small);
            p.drawText(QRectF(0, (tops[i] - kCaption) * s, width * s, kCaption * s), Qt::AlignLeft | Qt::AlignVCenter,
                bandCaption(b));
            p.fillRect(area, Qt::white);
            p.setPen(QPen(w_.selectedBand_ == int(i) ? QColor(0, 120, 215) : Qt::gray, 1));
            p.drawRect(area);
            for (Component* c : b.components())
                drawComponent(p, *c, QPointF(0, tops[i]), s);
        }
    }

    void drawComponent(QPainter& p, const Component& c, QPointF origin, double s)
    {
        const QRectF r((origin.x() + c.x) * s, (origin.y() + c.y) * s, std::max(c.w, 0.3) * s, std::max(c.h, 0.3) * s);
        if (c.background.isValid())
            p.fillRect(r, c.background);
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DotLine));
        p.drawRect(r);
        QString text;
        switch (c.kind()) {
        case ComponentKind::Label:
            text = c.text;
            break;
        case ComponentKind::Image:
            text = QStringLiteral("[Bild %1]").arg(c.field.isEmpty() ? c.name : c.field);
            break;
        case ComponentKind::Chart:
            text = QStringLiteral("[Diagramm]");
            break;
        case ComponentKind::SysVar:
            text = QStringLiteral("<%1>").arg(c.subKind);
            break;
        case ComponentKind::RichText:
            // the text of a formatted body, not its RTF
            text = !c.field.isEmpty()            ? c.field
                : rtl::istRtf(c.text.toLatin1()) ? rtl::rtfLesen(c.text.toLatin1()).text()
                                                 : c.text;
            break;
        default:
            text = !c.field.isEmpty() ? c.field : !c.expr.isEmpty() ? c.expr : c.text;
        }
        QFont f = c.font.toFont();
        f.setPixelSize(std::max(6, int(c.font.size * 25.4 / 72 * s)));
        p.setFont(f);
        p.setPen(c.color);
        p.drawText(r, int(c.align) | Qt::TextSingleLine, text);
        for (Component* child : c.components())
            drawComponent(p, *child, QPointF(origin.x() + c.x, origin.y() + c.y), s);
        if (c.name.compare(w_.selectedName_, Qt::CaseInsensitive) == 0) {
            p.setPen(QPen(QColor(0, 120, 215), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            p.fillRect(QRectF(r.bottomRight() - QPointF(4, 4), QSizeF(8, 8)), QColor(0, 120, 215));
        }
    }

    // the band under a canvas point and the point in band millimetres
    int bandAt(QPointF px, QPointF& mm) const
    {
        const double s = pxPerMm();
        const auto bands = w_.canvasBands();
        const auto tops = bandTops();
        for (size_t i = 0; i < bands.size(); ++i) {
            const double y = px.y() / s - tops[i];
            if (y >= -kCaption && y <= bands[i]->height) {
                mm = QPointF(px.x() / s, std::max(0.0, y));
                return int(i);
            }
        }
        return -1;
    }

    static Component* hit(const std::vector<Component*>& list, QPointF mm)
    {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            Component* c = *it;
            if (Component* inner = hit(c->components(), mm - QPointF(c->x, c->y)))
                return inner;
            if (QRectF(c->x - 0.5, c->y - 0.5, c->w + 1, c->h + 1).contains(mm))
                return c;
        }
        return nullptr;
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        setFocus();
        QPointF mm;
        const int band = bandAt(e->position(), mm);
        if (band < 0)
            return;
        Component* c = hit(w_.canvasBands()[size_t(band)]->components(), mm);
        if (c) {
            w_.selectComponent(c->name);
            const QRectF r = c->rectMm();
            resizing_ = QLineF(mm, r.bottomRight()).length() < 2;
            press_ = mm;
            start_ = r;
            dragging_ = true;
            moved_ = false;
        } else {
            w_.selectBand(band);
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QPointF mm;
        const int band = bandAt(e->position(), mm);
        if (band < 0)
            return;
        if (Component* c = hit(w_.canvasBands()[size_t(band)]->components(), mm);
            c && c->kind() == ComponentKind::RichText && c->field.isEmpty())
            w_.editRichText(c->name);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!dragging_ || !(e->buttons() & Qt::LeftButton))
            return;
        Component* c = w_.selectedComponent();
        if (!c)
            return;
        const double s = pxPerMm();
        const double dx = snap(e->position().x() / s - press_.x());
        // vertical movement stays in the band the drag started in
        QPointF here;
        const double dy = bandAt(e->position(), here) >= 0 ? snap(here.y() - press_.y()) : 0;
        if (!moved_) {
            w_.snapshot();
            moved_ = true;
        }
        if (resizing_)
            c->setGeometryMm(QRectF(
                start_.topLeft(), QSizeF(std::max(kGrid, start_.width() + dx), std::max(kGrid, start_.height() + dy))));
        else
            c->setGeometryMm(
                QRectF(QPointF(snap(start_.x() + dx), snap(std::max(0.0, start_.y() + dy))), start_.size()));
        update();
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (dragging_ && moved_)
            w_.changed();
        dragging_ = false;
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        double dx = 0, dy = 0;
        switch (e->key()) {
        case Qt::Key_Left:
            dx = -kGrid;
            break;
        case Qt::Key_Right:
            dx = kGrid;
            break;
        case Qt::Key_Up:
            dy = -kGrid;
            break;
        case Qt::Key_Down:
            dy = kGrid;
            break;
        default:
            QWidget::keyPressEvent(e);
            return;
        }
        if (e->modifiers() & Qt::ShiftModifier)
            w_.resizeSelection(dx, dy);
        else
            w_.moveSelection(dx, dy);
    }

    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        const QStringList what = QString::fromUtf8(e->mimeData()->data(QLatin1String(kFieldMime))).split('\n');
        QPointF mm;
        const int band = bandAt(e->position(), mm);
        if (what.size() == 2 && band >= 0) {
            w_.dropField(what[0], what[1], band, mm);
            e->acceptProposedAction();
        }
    }

private:
    DesignerWindow& w_;
    bool dragging_ = false, resizing_ = false, moved_ = false;
    QPointF press_;
    QRectF start_;
};

// the field list drags "pipeline\nfield"
class FieldTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty() || !items.front()->parent())
            return nullptr;
        auto* m = new QMimeData;
        m->setData(QLatin1String(kFieldMime),
            (items.front()->parent()->text(0) + QLatin1Char('\n') + items.front()->text(0)).toUtf8());
        return m;
    }
};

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
    saved_ = t_.toXml();

    // commands
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    new_ = file->addAction(QStringLiteral("&Neu"), this, &DesignerWindow::newTemplate);
    open_ = file->addAction(QStringLiteral("Ö&ffnen..."), this, &DesignerWindow::openTemplate);
    save_ = file->addAction(QStringLiteral("&Speichern"), this, [this] { save(); });
    save_->setShortcut(QKeySequence::Save);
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

    // palette of components and bands
    QToolBar* palette = addToolBar(QStringLiteral("Palette"));
    palette->setObjectName(QStringLiteral("Palette"));
    for (const PaletteEntry& e : kPalette) {
        QAction* a = palette->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QStringLiteral("Palette_") + componentElement(e.kind));
        const ComponentKind kind = e.kind;
        connect(a, &QAction::triggered, this,
            [this, kind] { addComponent(kind, std::max(0, selectedBand_), QPointF(0, 0)); });
    }
    palette->addSeparator();
    for (BandKind k : { BandKind::Title, BandKind::PageHeader, BandKind::Detail, BandKind::Summary,
             BandKind::PageFooter, BandKind::PageStyle }) {
        Band probe;
        probe.kind = k;
        QAction* a = palette->addAction(QStringLiteral("+ ") + bandCaption(probe));
        connect(a, &QAction::triggered, this, [this, k] {
            if (t_.band(k))
                return; // one band of each kind
            snapshot();
            t_.addBand(k, 20);
            changed();
        });
    }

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

    // field list of the sample pipelines
    for (const auto& p : samples_.all()) {
        auto* top = new QTreeWidgetItem(fields_, { p->name() });
        for (const FieldDef& f : p->fields())
            if (f.designerVisible) {
                auto* item = new QTreeWidgetItem(top, { f.name });
                item->setToolTip(0, f.label);
            }
        top->setExpanded(true);
    }
    fillFunctions();
    // a double click writes the function's name into the program
    connect(functions_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString name = item->data(0, Qt::UserRole).toString();
        if (!name.isEmpty())
            programText_->insertPlainText(name + QLatin1Char('('));
    });

    connect(structure_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString name = item->data(0, Qt::UserRole).toString();
        const int band = item->data(0, Qt::UserRole + 1).toInt();
        if (!name.isEmpty())
            selectComponent(name);
        else if (band >= 0)
            selectBand(band);
    });
    connect(properties_, &QTableWidget::cellChanged, this, [this](int row, int column) {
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
    connect(tabs_, &QTabWidget::currentChanged, this, [this, previewPage, xmlPage](int index) {
        applyProgramText();
        if (index == 1)
            fillFunctions();
        if (tabs_->widget(index) == previewPage)
            refreshPreview();
        else if (tabs_->widget(index) == xmlPage) {
            xml_->setPlainText(QString::fromUtf8(t_.toXml()));
            xmlStatus_->clear();
        }
    });
    refresh();
    resize(1100, 720);
}

DesignerWindow::~DesignerWindow() = default;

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
    s.setValue(QStringLiteral("Designer/Zustand"), saveState());
}

void DesignerWindow::closeEvent(QCloseEvent* e)
{
    applyProgramText();
    if (closeQuestion_ && !closeQuestion_()) {
        e->ignore();
        return;
    }
    saveSettings();
    e->accept();
    emit closed();
}

bool DesignerWindow::isModified() const
{
    return t_.toXml() != saved_;
}

void DesignerWindow::exec()
{
    QEventLoop loop;
    connect(this, &DesignerWindow::closed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

// ---- selection and properties

void DesignerWindow::selectComponent(const QString& name)
{
    selectedName_ = name;
    selectedBand_ = -1;
    const auto bands = canvasBands();
    if (Component* c = t_.findByName(name))
        for (size_t i = 0; i < bands.size(); ++i) {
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
    if (!n || attribute.isEmpty() || n->attr(attribute) == value)
        return n != nullptr;
    snapshot();
    n = selectedNode(); // the snapshot leaves the template as it was
    if (value.isEmpty())
        n->removeAttr(attribute);
    else
        n->setAttr(attribute, value);
    if (attribute == QLatin1String("name") && n->type() == Node::Type::Component)
        selectedName_ = value;
    changed();
    return true;
}

void DesignerWindow::fillProperties()
{
    filling_ = true;
    properties_->setRowCount(0);
    if (Node* n = selectedNode()) {
        QStringList names = n->canonicalOrder();
        for (const Attribute& a : n->attributes())
            if (!names.contains(a.first))
                names.append(a.first); // unknown ones as raw text
        properties_->setRowCount(int(names.size()));
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* key = new QTableWidgetItem(names[i]);
            key->setData(Qt::UserRole, names[i]);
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
    root->setData(0, Qt::UserRole + 1, -1);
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
        item->setData(0, Qt::UserRole + 1, int(i));
        add(item, bands[i]->components());
    }
    structure_->expandAll();
}

void DesignerWindow::fillPrograms()
{
    const QSignalBlocker block(programs_);
    programs_->clear();
    for (NamedNode* p : t_.programs())
        programs_->addItem(p->name());
    if (program_ >= programs_->count())
        program_ = -1;
    if (program_ < 0 && programs_->count() > 0)
        program_ = 0;
    programs_->setCurrentRow(program_);
    programText_->setPlainText(program_ >= 0 ? t_.programs()[size_t(program_)]->text : QString());
}

void DesignerWindow::fillFunctions()
{
    functions_->clear();
    QHash<QString, QTreeWidgetItem*> categories;
    const auto add = [&](const QString& category, const script::Function& f) {
        QTreeWidgetItem*& cat = categories[category];
        if (!cat) {
            cat = new QTreeWidgetItem(functions_, { category });
            cat->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(cat, { f.signature.isEmpty() ? f.name : f.signature });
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
    if (programs[size_t(program_)]->text == programText_->toPlainText())
        return;
    snapshot();
    t_.programs()[size_t(program_)]->text = programText_->toPlainText();
    changed();
}

QStringList DesignerWindow::checkProgram(const QString& name)
{
    applyProgramText();
    QStringList out;
    const auto programs = t_.programs();
    for (size_t i = 0; i < programs.size(); ++i)
        if (NamedNode* p = programs[i]; p->name().compare(name, Qt::CaseInsensitive) == 0) {
            if (program_ != int(i))
                programs_->setCurrentRow(int(i)); // shows its text
            for (const script::Fault& f : script::check(p->text))
                out.append(QStringLiteral("Zeile %1, Spalte %2: %3").arg(f.line).arg(f.column).arg(f.message));
            if (out.isEmpty())
                out.append(QStringLiteral("Das Programm \"%1\" enthält keine Fehler.").arg(p->name()));
        }
    checkMessages_->clear();
    checkMessages_->addItems(out);
    return out;
}

// ---- changes and undo

void DesignerWindow::snapshot()
{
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
    setWindowTitle(QStringLiteral("Vorlagen-Designer - %1%2")
                       .arg(path_.isEmpty() ? QStringLiteral("(neu)") : path_,
                           t_.toXml() == saved_ ? QString() : QStringLiteral(" *")));
}

void DesignerWindow::undo()
{
    if (undo_.empty())
        return;
    t_ = Template::fromXml(undo_.back(), path_);
    undo_.pop_back();
    undoAction_->setEnabled(!undo_.empty());
    changed();
}

QString DesignerWindow::uniqueName(const QString& base) const
{
    for (int i = 1;; ++i) {
        const QString n = base + QString::number(i);
        if (!t_.findByName(n))
            return n;
    }
}

Component* DesignerWindow::addComponent(ComponentKind kind, int bandIndex, QPointF posMm)
{
    const auto bands = canvasBands();
    if (bandIndex < 0 || size_t(bandIndex) >= bands.size())
        return nullptr;
    snapshot();
    Band* band = canvasBands()[size_t(bandIndex)];
    const bool picture = kind == ComponentKind::Image || kind == ComponentKind::Chart || kind == ComponentKind::Region;
    const QSizeF size = picture ? QSizeF(40, std::min(20.0, std::max(5.0, band->height))) : QSizeF(40, 5);
    QString base = componentElement(kind);
    base[0] = base[0].toUpper();
    Component& c = Template::addComponent(
        *band, kind, uniqueName(base), QRectF(QPointF(snap(posMm.x()), snap(posMm.y())), size));
    if (kind == ComponentKind::Label)
        c.setText(QStringLiteral("Text"));
    if (kind == ComponentKind::SysVar)
        c.setAttr(QStringLiteral("kind"), QStringLiteral("pageOfPages"));
    if (kind == ComponentKind::Shape)
        c.setAttr(QStringLiteral("shape"), QStringLiteral("rect"));
    const QString name = c.name;
    changed();
    selectComponent(name);
    return t_.findByName(name);
}

Component* DesignerWindow::dropField(const QString& pipeline, const QString& field, int bandIndex, QPointF posMm)
{
    const auto p = samples_.find(pipeline);
    if (!p)
        return nullptr;
    const QList<FieldDef> defs = p->fields();
    const auto def = std::find_if(defs.begin(), defs.end(),
        [&](const FieldDef& f) { return f.name.compare(field, Qt::CaseInsensitive) == 0 && f.designerVisible; });
    if (def == defs.end())
        return nullptr;
    ComponentKind kind = ComponentKind::Text;
    if (def->type == FieldType::Memo)
        kind = ComponentKind::Memo;
    else if (def->type == FieldType::Picture || def->type == FieldType::Blob)
        kind = ComponentKind::Image;
    Component* c = addComponent(kind, bandIndex, posMm);
    if (!c)
        return nullptr;
    // one undo step for the whole drop: the snapshot of addComponent stays, this change joins it
    c->setAttr(QStringLiteral("field"), def->name);
    if (pipeline.compare(t_.pipeline(), Qt::CaseInsensitive) != 0)
        c->setAttr(QStringLiteral("pipeline"), p->name());
    if (!def->format.isEmpty())
        c->setAttr(QStringLiteral("format"), def->format);
    if (kind == ComponentKind::Memo)
        c->setAttr(QStringLiteral("stretch"), QStringLiteral("true"));
    if (kind == ComponentKind::Image)
        c->setAttr(QStringLiteral("keepAspect"), QStringLiteral("true"));
    if (def->alignment & Qt::AlignRight)
        c->setAttr(QStringLiteral("align"), QStringLiteral("right"));
    const QString name = c->name;
    changed();
    selectComponent(name);
    return t_.findByName(name);
}

bool DesignerWindow::editRichText(const QString& componentName)
{
    Component* c = t_.findByName(componentName);
    if (!c || c->kind() != ComponentKind::RichText)
        return false;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FormatierterText"));
    dialog.setWindowTitle(QStringLiteral("Formatierter Text - %1").arg(c->name));
    auto* layout = new QVBoxLayout(&dialog);
    auto* bar = new QToolBar(&dialog);
    auto* edit = new QTextEdit(&dialog);
    edit->setObjectName(QStringLiteral("Text"));
    edit->document()->setDefaultFont(c->font.toFont());
    const QByteArray bytes = rtl::memoBytes(c->text);
    if (rtl::istRtf(bytes))
        RtfConverter::rtfLesen(bytes, *edit->document());
    else
        edit->setPlainText(c->text);
    const auto toggle = [&](const QString& name, const QString& caption, auto apply) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        QObject::connect(a, &QAction::triggered, edit, [edit, apply](bool on) {
            QTextCharFormat f;
            apply(f, on);
            edit->mergeCurrentCharFormat(f);
        });
    };
    toggle(QStringLiteral("Fett"), QStringLiteral("F"),
        [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    toggle(QStringLiteral("Kursiv"), QStringLiteral("K"), [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
    toggle(QStringLiteral("Unterstrichen"), QStringLiteral("U"),
        [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
    // the buttons show the format at the cursor
    QObject::connect(edit, &QTextEdit::currentCharFormatChanged, bar, [bar](const QTextCharFormat& f) {
        bar->findChild<QAction*>(QStringLiteral("Fett"))->setChecked(f.fontWeight() >= QFont::Bold);
        bar->findChild<QAction*>(QStringLiteral("Kursiv"))->setChecked(f.fontItalic());
        bar->findChild<QAction*>(QStringLiteral("Unterstrichen"))->setChecked(f.fontUnderline());
    });
    bar->addSeparator();
    for (const auto& [name, caption, align] :
        { std::tuple { "Links", "L", Qt::AlignLeft }, std::tuple { "Zentriert", "Z", Qt::AlignHCenter },
            std::tuple { "Rechts", "R", Qt::AlignRight }, std::tuple { "Blocksatz", "B", Qt::AlignJustify } }) {
        QAction* a = bar->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        const Qt::Alignment al = align;
        QObject::connect(a, &QAction::triggered, edit, [edit, al] { edit->setAlignment(al); });
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ButtonOK"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("ButtonAbbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(bar);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    dialog.resize(520, 320);
    if (ui::execModal(dialog) != QDialog::Accepted)
        return false;
    // RTF is 7-bit text: characters beyond it are written as escapes
    const QString rtf = QString::fromLatin1(RtfConverter::rtfSchreiben(*edit->document()));
    snapshot();
    t_.findByName(componentName)->setText(rtf);
    changed();
    return true;
}

void DesignerWindow::reshapeSelection(const std::function<QRectF(const QRectF&)>& reshape)
{
    Component* c = selectedComponent();
    if (!c)
        return;
    snapshot();
    c = selectedComponent();
    c->setGeometryMm(reshape(c->rectMm()));
    changed();
}

void DesignerWindow::moveSelection(double dxMm, double dyMm)
{
    reshapeSelection([dxMm, dyMm](const QRectF& r) {
        return QRectF(QPointF(snap(r.x() + dxMm), snap(std::max(0.0, r.y() + dyMm))), r.size());
    });
}

void DesignerWindow::resizeSelection(double dwMm, double dhMm)
{
    reshapeSelection([dwMm, dhMm](const QRectF& r) {
        return QRectF(
            r.topLeft(), QSizeF(std::max(kGrid, snap(r.width() + dwMm)), std::max(kGrid, snap(r.height() + dhMm))));
    });
}

// ---- files

bool DesignerWindow::askSavePath()
{
    const QString p = ui::saveFileName({ .caption = QStringLiteral("Vorlage speichern unter"),
        .fileName = path_,
        .filters = { QStringLiteral("Berichtsvorlagen (*.rtm)") },
        .defaultSuffix = QStringLiteral("rtm"),
        .parent = this });
    if (p.isEmpty())
        return false;
    path_ = p;
    return true;
}

bool DesignerWindow::save()
{
    applyProgramText();
    if (path_.isEmpty() && !askSavePath())
        return false;
    return saveAs(path_);
}

bool DesignerWindow::saveAs(const QString& path)
{
    applyProgramText();
    if (saveGuard_ && !saveGuard_(t_))
        return false;
    try {
        t_.save(path);
    } catch (const Error& e) {
        showError(this, e.text());
        return false;
    }
    path_ = path;
    saved_ = t_.toXml();
    statusBar()->showMessage(QStringLiteral("Gespeichert: %1").arg(path), 5000);
    refresh();
    return true;
}

void DesignerWindow::newTemplate()
{
    snapshot();
    t_ = Template();
    path_.clear();
    selectedName_.clear();
    selectedBand_ = -1;
    program_ = -1;
    changed();
}

void DesignerWindow::openTemplate()
{
    const QString p = ui::openFileName({ .caption = QStringLiteral("Vorlage öffnen"),
        .fileName = path_,
        .filters = { QStringLiteral("Berichtsvorlagen (*.rtm)") },
        .parent = this });
    if (p.isEmpty())
        return;
    try {
        Template loaded = Template::load(p);
        snapshot();
        t_ = std::move(loaded);
    } catch (const Error& e) {
        showError(this, e.text());
        return;
    }
    path_ = p;
    saved_ = t_.toXml();
    selectedName_.clear();
    selectedBand_ = -1;
    program_ = -1;
    changed();
}

void DesignerWindow::pageSetup()
{
    const QByteArray before = t_.toXml();
    if (pageSetupDialog(t_, this) && t_.toXml() != before) {
        undo_.push_back(before);
        undoAction_->setEnabled(true);
        changed();
    }
}

// ---- XML and preview

bool DesignerWindow::applyXml(const QString& xml)
{
    try {
        Template parsed = Template::fromXml(xml.toUtf8(), path_);
        snapshot();
        t_ = std::move(parsed);
    } catch (const Error& e) {
        xmlStatus_->setText(QStringLiteral("Zeile %1, Spalte %2: %3").arg(e.line()).arg(e.column()).arg(e.message()));
        if (e.line() > 0) {
            QTextCursor cursor(xml_->document()->findBlockByNumber(e.line() - 1));
            xml_->setTextCursor(cursor);
        }
        return false;
    }
    xmlStatus_->setText(QStringLiteral("Übernommen."));
    selectedName_.clear();
    selectedBand_ = -1;
    changed();
    return true;
}

QString DesignerWindow::xmlStatus() const
{
    return xmlStatus_->text();
}

QString DesignerWindow::refreshPreview()
{
    applyProgramText();
    try {
        Report r(t_.clone(), samples_);
        preview_->setDocument(r.render());
        previewStatus_->setText(QStringLiteral("Vorschau mit Beispieldaten"));
        return QString();
    } catch (const Error& e) {
        previewStatus_->setText(e.text());
        return e.text();
    }
}

} // namespace report
