#pragma once
// A report template: page set-up, parameters, variables, programs, bands and groups,
// loaded from and saved to a .rtm file. The writer is canonical: an unchanged template
// saves to the bytes it was read from, so migrations rewrite only what they change.
#include "platform/report/model/Component.h"
#include "platform/report/script/Script.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace report {

class Template
{
public:
    // the file format this program writes
    static constexpr int kFormat = 1;

    Template(); // an empty A4 template
    ~Template();
    Template(Template&&) noexcept;
    Template& operator=(Template&&) noexcept;

    // reads a file (throws report::Error with file, line and column)
    static Template load(const QString& path);
    static Template fromXml(const QByteArray& xml, const QString& fileName = QString());
    // an empty template with the page set-up, for reports built in code
    static Template blank(const PageSetup& page);
    // the built-in page shown when a list has no data; the caller writes the application's
    // name into its label "Anwendung"
    static Template noDataPage();

    QByteArray toXml() const;
    // writes through a temporary file: an existing file is replaced only on success
    void save(const QString& path) const;
    Template clone() const;

    // the <report> element
    Node& root() { return *root_; }
    const Node& root() const { return *root_; }
    QString name() const { return root_->attr(QStringLiteral("name")); }
    QString pipeline() const { return root_->attr(QStringLiteral("pipeline")); }
    bool blankWhenEmpty() const { return attr::flag(root_->attr(QStringLiteral("blankWhenEmpty")), false); }

    const PageSetup& pageSetup() const;
    void setPageSetup(const PageSetup& s);

    QString parameter(const QString& name) const;
    bool hasParameter(const QString& name) const;
    void setParameter(const QString& name, const QString& value);
    void removeParameter(const QString& name);
    std::vector<NamedNode*> variables() const;
    std::vector<NamedNode*> programs() const;

    // bands and groups of the report in print order (not those of subreports)
    std::vector<Band*> bands() const;
    std::vector<Group*> groups() const;
    Band* band(BandKind kind) const;
    Band* firstBand() const;
    bool hasPageStyle() const { return band(BandKind::PageStyle) != nullptr; }
    // appends a band (groups and bands keep the order they are added in)
    Band& addBand(BandKind kind, double heightMm);
    Group& addGroup(const QString& name, const QString& field);
    // adds a component to a band (or region) and returns it
    static Component& addComponent(Node& parent, ComponentKind kind, const QString& name, const QRectF& rectMm);

    // every component, depth first (regions and subreports included)
    std::vector<Component*> components() const;
    Component* findByName(const QString& name) const;
    std::vector<Component*> findByTag(int tag) const;

    // programs whose body the script check refuses (syntax, unknown functions), in file
    // order, each with its first fault
    struct FaultyProgram
    {
        NamedNode* program;
        script::Fault fault;
    };
    std::vector<FaultyProgram> faultyPrograms() const;
    // switches a program off by enclosing its body in braces (a comment: braces nest, so a
    // body holding comments stays one comment, and removing the outer pair switches it on
    // again); with stripBracesFirst every brace of the body is removed before
    static void disableProgram(NamedNode& program, bool stripBracesFirst);

    // renames the field in every data component; returns how many were changed
    int renameField(const QString& oldName, const QString& newName);
    // changes the kind of a component (e.g. memo to richtext), keeping its attributes
    void replaceKind(Component& c, const QString& newElement);

private:
    friend class TemplateReader;
    explicit Template(std::unique_ptr<Node> root);
    PageNode& pageNode() const;
    std::unique_ptr<Node> root_;
};

// registers the built-in pages (Qt resources of the static library)
void ensureResources();

} // namespace report
