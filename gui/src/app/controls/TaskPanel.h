#pragma once
// The task panel on the left of the main window: groups with a caption bar, each holding
// links (commands) and plain text lines. The operation models describe their tasks with
// the same group and item classes; the main frame copies those descriptions into the panel.
// Every link is a QAction whose enabled and checked state follow the current model.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace gui {

// item flags of the models
inline constexpr uint32_t kItemShown = 0x02;
inline constexpr uint32_t kItemTextResourceCaption = 0x20;

class CTaskPanelGroupItem
{
public:
    enum Type { Link = 1, Text = 2 };

    // the caption made from a resource string: 1 the second line, 2 the last line without
    // "&", 3 the first line, anything else the whole string
    static QString TextOfKind(const QString& resource, int kind);
    QString GetText(int kind) const;

    uint32_t id = 0;
    int iconIndex = -1;
    Type type = Link;
    QString caption;
    QString tooltip;
    uint32_t textResource = 0;
    uint32_t flags = 0;
    bool bold = false;
    bool enabled = true;
    bool checked = false;
    bool checkable = true;
    // the link as a command (panel items only)
    QPointer<QAction> action;
};

class CTaskPanelGroup
{
public:
    explicit CTaskPanelGroup(uint32_t groupId = 0);
    CTaskPanelGroup(const CTaskPanelGroup&) = delete;
    CTaskPanelGroup& operator=(const CTaskPanelGroup&) = delete;

    // a link with the command id; returns it
    CTaskPanelGroupItem* AddLink(uint32_t itemId, int iconIndex, uint32_t flags);
    // a plain text line (id 0)
    CTaskPanelGroupItem* AddText(const QString& text);
    void ClearItems() { items.clear(); }
    CTaskPanelGroupItem* FindItem(uint32_t itemId) const;

    uint32_t id;
    QString caption;
    QString tooltip;
    int iconIndex = -1;
    bool expanded = false;
    // rebuilt only when changed (true), or at every refresh (false)
    bool refreshOnDemand = true;
    bool changed = false;
    bool special = false;
    std::vector<std::unique_ptr<CTaskPanelGroupItem>> items;
};

// the groups of one model, in order (the model owns them)
class CTaskList : public std::vector<CTaskPanelGroup*>
{
public:
    CTaskPanelGroup* Find(uint32_t groupId) const;
};

// the panel's look
struct CTaskPanelPaintManager
{
    static constexpr int kOwnTheme = 13;

    // RGB(200, 220, 255) for caption and face until a page gives its colours
    void SetCaptionColours(const QColor& upper, const QColor& lower);
    // the kit's colour mixing: weight/255 of a, the rest of b
    static QColor Blend(const QColor& a, const QColor& b, int weight);

    int theme = kOwnTheme;
    QColor captionTop { 200, 220, 255 };
    QColor captionBottom { 200, 220, 255 };
    QColor faceTop { 200, 220, 255 };
    QColor faceBottom { 200, 220, 255 };
    QColor captionText { Qt::white };
    QColor border { Qt::black };
    int margin = 10;
};

class CTaskPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CTaskPanel(QWidget* parent = nullptr);
    ~CTaskPanel() override;

    // a new group of the panel under the id
    CTaskPanelGroup* AddGroup(uint32_t groupId, int iconIndex);
    CTaskPanelGroup* FindGroup(uint32_t groupId) const;
    // a link of the panel: its QAction is made here
    CTaskPanelGroupItem* AddLink(CTaskPanelGroup* group, uint32_t itemId, int iconIndex, uint32_t flags);
    void RemoveAll();
    const std::vector<std::unique_ptr<CTaskPanelGroup>>& groups() const { return groups_; }
    // recomputes the layout after groups or items changed
    void Reposition();

    // the icons of the links and groups by index
    void SetImages(const std::vector<QIcon>& images) { images_ = images; }
    CTaskPanelPaintManager& paintManager() { return paint_; }

    // Answers the state of a command: true when some handler knows it, with its enabled,
    // checked and (when not empty) text. Commands nobody knows are disabled when asked.
    using UpdateHandler = std::function<bool(uint32_t id, bool* enabled, bool* checked, QString* text)>;
    void SetUpdateHandler(UpdateHandler handler) { update_ = std::move(handler); }
    // walks every link and sets its state from the handler
    void UpdateCommandUI(bool disableIfNoHandler = true);

    // where each part lies (tests and hit testing)
    QRect CaptionRect(const CTaskPanelGroup* group) const;
    QRect ItemRect(const CTaskPanelGroupItem* item) const;
    CTaskPanelGroupItem* ItemAt(const QPoint& pos) const;
    // a click as the mouse gives it: a link runs its action, a caption toggles its group
    void ClickAt(const QPoint& pos);

    QSize sizeHint() const override;

signals:
    void itemClicked(uint32_t itemId);
    void groupExpanded(uint32_t groupId, bool expanded);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Layout
    {
        const void* part;
        QRect rect;
    };
    void PaintGroup(QPainter& p, const CTaskPanelGroup& g);
    int CaptionHeight(const CTaskPanelGroup& g) const;
    QFont CaptionFont() const;

    std::vector<std::unique_ptr<CTaskPanelGroup>> groups_;
    std::vector<Layout> layout_;
    std::vector<QIcon> images_;
    CTaskPanelPaintManager paint_;
    UpdateHandler update_;
    const CTaskPanelGroupItem* hot_ = nullptr;
    int contentHeight_ = 0;
};

} // namespace gui
