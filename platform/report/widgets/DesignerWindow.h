#pragma once
// The template designer: structure tree, a page canvas in millimetres (select, move,
// resize on a 0.5 mm grid, arrow keys), a property grid of every attribute, a palette of
// components and bands, the fields of the sample pipelines (a drop creates a bound text,
// memo or image), the programs with the registered functions and "Prüfen", the page set-up,
// a preview with the sample data and the XML of the template; undo by snapshots.
#include "platform/report/data/Pipeline.h"
#include "platform/report/model/Template.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

namespace report {

class DesignCanvas;
class PreviewWidget;

class DesignerWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum class Command { New, Open, SaveAs, Help };

    DesignerWindow(Template t, PipelineSet samples, const QString& path = QString(), QWidget* parent = nullptr);
    ~DesignerWindow() override;

    // shows the window and returns when it has closed (the window is application-modal)
    void exec();

    Template& templ() { return t_; }
    const QString& path() const { return path_; }

    // may refuse a save (the file then stays as it was); it may also complete the template
    // before it is written
    void setSaveGuard(std::function<bool(Template&)> guard) { saveGuard_ = std::move(guard); }
    // true when the template differs from the bytes last loaded or saved
    bool isModified() const;
    // asked when the window closes; false keeps it open
    void setCloseQuestion(std::function<bool()> question) { closeQuestion_ = std::move(question); }
    void setCommandVisible(Command c, bool visible);
    // where the window keeps its size, place and splitters
    void setSettingsFile(const QString& path);

    // selection: a component by name, or a band by its index in the canvas (print order)
    void selectComponent(const QString& name);
    void selectBand(int index);
    Component* selectedComponent() const;
    Node* selectedNode() const;

    // changes an attribute of the selected element (empty value: removed), as the property
    // grid does; false when nothing is selected
    bool setProperty(const QString& attribute, const QString& value);
    // a field of a sample pipeline dropped on band `bandIndex` at posMm (band coordinates):
    // a bound text, memo (memo fields) or image (pictures and blobs)
    Component* dropField(const QString& pipeline, const QString& field, int bandIndex, QPointF posMm);
    // adds a component of the palette to a band
    Component* addComponent(ComponentKind kind, int bandIndex, QPointF posMm);
    // the formatted text of a richtext component in an editor dialog ("FormatierterText",
    // through the modal seam; bold, italic, underline, alignment); stored as RTF in its text
    // when accepted. False when cancelled or no such component.
    bool editRichText(const QString& componentName);
    // moves/resizes the selected component (mm, snapped to the grid)
    void moveSelection(double dxMm, double dyMm);
    void resizeSelection(double dwMm, double dhMm);

    bool canUndo() const { return !undo_.empty(); }
    void undo();

    // saves to path() (or asks for one); false when the guard refused or writing failed
    bool save();
    bool saveAs(const QString& path);

    // the XML tab: applies its text; false with the error (line and column) in xmlStatus()
    bool applyXml(const QString& xml);
    QString xmlStatus() const;
    // the programs pane: checks a body as "Prüfen" does; the messages shown
    QStringList checkProgram(const QString& name);
    // renders the sample data into the preview tab; the error text, empty when it rendered
    QString refreshPreview();

    // the widgets, for tests and grabs
    QTabWidget* tabs() const { return tabs_; }
    QAction* action(Command c) const;

signals:
    void templateChanged();
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class DesignCanvas;
    std::vector<Band*> canvasBands() const;
    void snapshot(); // before a change
    // gives the selected component the rectangle made from its present one, as one change
    void reshapeSelection(const std::function<QRectF(const QRectF&)>& reshape);
    void changed(); // after a change
    void buildMenus();
    void buildPalette();
    void fillFieldList();
    void refresh();
    void fillStructure();
    void fillProperties();
    void fillPrograms();
    void fillFunctions();
    void selectProgram(int row);
    void applyProgramText();
    void newTemplate();
    void openTemplate();
    bool askSavePath();
    void pageSetup();
    QString uniqueName(const QString& base) const;
    void saveSettings() const;

    Template t_;
    PipelineSet samples_;
    QString path_, settingsFile_;
    QByteArray saved_; // the bytes last loaded or saved
    std::vector<QByteArray> undo_;
    QString selectedName_;
    int selectedBand_ = -1;
    int program_ = -1;
    bool filling_ = false;
    std::function<bool(Template&)> saveGuard_;
    std::function<bool()> closeQuestion_;

    QTabWidget* tabs_ = nullptr;
    DesignCanvas* canvas_ = nullptr;
    QTreeWidget* structure_ = nullptr;
    QTableWidget* properties_ = nullptr;
    QTreeWidget* fields_ = nullptr;
    QListWidget* programs_ = nullptr;
    QPlainTextEdit* programText_ = nullptr;
    QTreeWidget* functions_ = nullptr;
    QListWidget* checkMessages_ = nullptr;
    QPlainTextEdit* xml_ = nullptr;
    QLabel* xmlStatus_ = nullptr;
    PreviewWidget* preview_ = nullptr;
    QLabel* previewStatus_ = nullptr;
    QAction *new_ = nullptr, *open_ = nullptr, *save_ = nullptr, *saveAs_ = nullptr, *help_ = nullptr,
            *undoAction_ = nullptr;
};

} // namespace report
