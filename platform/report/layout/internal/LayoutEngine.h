#pragma once
// The engine of the band layout, shared by its units: the data, programs and variables it
// reads (LayoutData.cpp), the band instances it builds from components (BandInstances.cpp) and
// the pages it fills band by band (LayoutEngine.cpp).
#include "platform/report/layout/Report.h"
#include "platform/report/layout/TextLayout.h"
#include "platform/report/script/Script.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace report::layout {

constexpr double kEps = 0.001;

// a laid-out item with its click region, relative to the top of its band
struct Piece
{
    DisplayItem item;
    bool pageAnchored = false; // a runtime component measured from the page, not the band
    bool hasRegion = false;
    HitRegion region;
};

// one printing of a band: its pieces and its height after stretching
struct Instance
{
    std::vector<Piece> pieces;
    double height = 0;
};

// lays out one report: a template, its bound pipelines and the render options
class Engine
{
public:
    Engine(const Template& t, const PipelineSet& pipelines, const RenderOptions& options, const Template* overlay,
        OverlayPages overlayPages, const std::vector<Report::RuntimeComponent>& runtime)
        : t_(t)
        , pipelines_(pipelines)
        , opt_(options)
        , host_(*this)
        , overlay_(overlay && !t.hasPageStyle() ? overlay : nullptr)
        , overlayPages_(overlayPages)
        , runtime_(runtime)
    {
    }

    RenderedDocument run();

private:
    // ---- data

    void bindPipelines();
    const RowSet* rowSet(const QString& name) const;
    QString pipelineOf(const Component& c, const QString& bandPipeline) const;

    struct FieldValue
    {
        QVariant value;
        const FieldDef* def = nullptr;
        QString pipeline;
        int sourceRow = -1;
    };

    FieldValue fieldValue(const Component& c, const QString& bandPipeline) const;

    // ---- programs, calculated values and variables

    // what programs see: fields of the current rows, Line, Page, the template's variables
    // and the properties of the components of the band being printed
    class Host : public script::Context
    {
    public:
        explicit Host(Engine& e)
            : e_(e)
        {
        }
        std::optional<QVariant> field(const QString& pipeline, const QString& field) override;
        std::optional<QVariant> variable(const QString& name) override;
        bool setVariable(const QString& name, const QVariant& value) override;
        std::optional<QVariant> property(const QString& component, const QString& property) override;
        bool setProperty(const QString& component, const QString& property, const QVariant& value) override;

    private:
        static bool knownProperty(const QString& key);
        Engine& e_;
    };

    struct Var
    {
        QString name, aggregate, reset;
        script::Program expr;
        QVariant value, before; // now, and before the detail row being placed
        double sum = 0, sumBefore = 0;
        qlonglong count = 0, countBefore = 0;
    };

    bool isBandName(const QString& name) const;

    // a program of the template by name, compiled once; an unknown or faulty one is a
    // render error naming it
    const script::Program& program(const QString& name);
    void runProgram(const QString& name);
    QVariant evaluate(const QString& expression, const QString& owner);
    void prepareVariables();
    QVariant variableValue(const Var& v) const;

    // the current detail row enters every variable
    void accumulate();

    // variables with this reset start again; within a detail row that moved to a new page
    // that row enters them again
    void resetVariables(const QString& reset);

    // ---- building band instances

    bool shown(const Component& c) const { return c.visible && (!opt_.isVisible || opt_.isVisible(c)); }

    // the piece's item of the given type in the component's font, colours and border
    static DisplayItem& styledItem(Piece& p, const Component& c, DisplayItem::Type type);
    void textPiece(Piece& p, const Component& c, const QString& text, QRectF r);
    void layoutLines(DisplayItem& it, const QStringList& lines);
    void addComponent(
        Instance& inst, const Component& c, QPointF origin, const QString& bandPipeline, QHash<QString, double>& grown);
    void richPiece(Piece& p, const Component& c, const QVariant& value, QRectF r);

    // the values of a chart over every row of its pipeline; series are <series> elements
    ChartData chartData(const Component& c, const QString& bandPipeline);
    Picture picture(const Component& c, const FieldValue& fv);
    Instance build(const Band& b, double x0, double upTo = -1);

    // ---- pages

    void newPage();
    void closePage();
    void commit(Instance& inst, double atY);
    static double lineBottom(const DisplayItem& it, size_t i, double lh, double asc);

    // splits before `cut` (relative to the band top), between text lines where it can
    bool split(Instance& inst, double cut, Instance& rest);
    void place(Instance inst, bool keepTogether);
    void printBand(const Band* b, double x0);
    void runSubReport(const Component& sub, double x0);
    QString groupKey(const Group& g) const;
    double nominal(const Band* b) const { return b && b->visible ? b->height : 0; }

    // nominal height of group `level` starting at row `first` (its headers, rows and footers)
    double groupHeight(size_t level, size_t first, const std::vector<QString>& keys);
    void runRows();
    void finish();
    const Template& t_;
    const PipelineSet& pipelines_;
    const RenderOptions& opt_;
    Host host_;
    const Template* overlay_;
    OverlayPages overlayPages_;
    const std::vector<Report::RuntimeComponent>& runtime_;
    int nextInstance_ = 0;
    QVariant lastCalc_;
    QHash<QString, script::Program> programs_; // by upper-case name
    QHash<QString, script::Program> expressions_; // by owner and text
    std::vector<Var> vars_;
    QHash<QString, int> varIndex_; // by upper-case name
    QHash<QString, QHash<QString, QVariant>> overrides_; // of the band being built: component -> property
    bool inDetail_ = false, useBefore_ = false;
    RenderedDocument doc_;
    TextMeasure measure_;
    QHash<QString, int> row_; // current row per upper-case pipeline name
    QHash<QString, Picture> files_;
    QString main_;
    const Band *pageStyle_ = nullptr, *pageHeader_ = nullptr, *pageFooter_ = nullptr, *title_ = nullptr,
               *detail_ = nullptr, *summary_ = nullptr;
    std::vector<const Group*> groups_;
    size_t reprintLevels_ = 0;
    std::vector<int> section_; // first page of each page's numbering
    bool pendingReset_ = false;
    size_t closed_ = 0;
    size_t footerFrom_ = 0; // first footer item of the last closed page
    double left_ = 0, top_ = 0, pageH_ = 0, bodyLimit_ = 0, bodyBottom_ = 0, bodyTop_ = 0, y_ = 0;
};

} // namespace report::layout
