/*
 * Holds what the page models have in common: the states of their commands, the task panel groups
 * with links and icons, and default answers to the document's commands. A constructor sets up
 * states and groups, but the pages group is filled at kCmdInitialise, when the document knows all
 * its models. A change of devices just sets a flag; RefreshIfDevicesChanged later turns it into
 * one rebuild. CStartPage builds on this base and handles only the refresh command itself.
 */
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/OperationView.h"

#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/OptionsDialog.h"
#include "gui/src/app/operations/StartPageView.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "platform/ui/core/Modal.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cstring>

namespace gui {

namespace {

// the commands every page enables at construction
constexpr uint32_t kCommandsOfEveryPage[] = { kCmdSettings, kCmdRefresh, kCmdImageDetails, kCmdHelperProgram,
    kCmdConvert, kCmdMerge, kCmdValidateImage, kCmdCheckDisk, kCmdHelp, kCmdMountImage, kCmdUnmountImage };

constexpr uint32_t kStyleShown = kItemShown;
constexpr uint32_t kStyleHelperLink = 34; // shown, caption from its text resource
constexpr uint32_t kStrHelperLink = 437;
constexpr uint32_t kStrUnknownName = 210;
constexpr uint32_t kStrNoDeviceChosen = 330;

// the inner window of a page whose operation has not joined yet: its name and description
// on the page's colours
class CPageTitleWnd : public CImageOperationWnd
{
public:
    CPageTitleWnd(const QString& title, const QString& text, const QColor& light, const QColor& dark, QWidget* parent)
        : CImageOperationWnd({}, QColor(Qt::white), parent)
        , title_(title)
        , text_(text)
        , light_(light)
        , dark_(dark)
    {
    }
    void DrawBackground(QPainter& p) override
    {
        // White goes down first, then a band 50 pixels high that fades from the light colour to
        // white. The title lies within the band and the description starts at 60; in a window 300
        // high its box is 230 high and ends 10 above the bottom edge.
        p.fillRect(rect(), Qt::white);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, light_);
        g.setColorAt(1, Qt::white);
        p.fillRect(QRect(0, 0, width(), 50), g);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(dark_);
        p.drawText(QRect(10, 10, width() - 20, 30), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
        // Back to the window's own font, so the description is not drawn in the bold title font.
        p.setFont(font());
        p.setPen(QColor(60, 60, 60));
        p.drawText(QRect(10, 60, width() - 20, height() - 70), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
    }

private:
    QString title_, text_;
    QColor light_, dark_;
};

} // namespace

void CImageOperation::ShowProfileSummary(const QString& line, const QString& text)
{
    CTaskPanelGroup* group = groupList_.Find(kGroupOptions);
    // Pages without an options group have no place for the summary, so the call does nothing.
    if (!group)
        return;
    // Only the text items are replaced; links in the same group stay.
    std::erase_if(group->items, [](const auto& item) { return item->type == CTaskPanelGroupItem::Text; });
    if (!line.isEmpty())
        group->AddText(line)->bold = true;
    for (const QString& l : text.split(u'\n', Qt::SkipEmptyParts))
        group->AddText(l);
    group->changed = true;
}

template<class Device> void FillDeviceDetails(CTaskPanelGroup* group, const Device* d, bool letteredVolume)
{
    // Cleared and marked as changed before the null test, so that losing the selection also
    // replaces the old details.
    group->ClearItems();
    group->changed = true;
    if (!d) {
        group->AddText(MakeResString(kStrNoDeviceChosen));
        return;
    }
    group->AddText(d->DisplayText())->bold = true;
    auto add = [group](uint32_t id, const QString& value) {
        group->AddText(QStringLiteral("%1: %2").arg(MakeResString(id), value));
    };
    const uint64_t size = d->Size();
    // Three forms: a drive with its names and size, a volume with label, file system and used
    // space, and everything else, including a volume when letteredVolume is false, with its size
    // in bytes and in MB.
    if (d->drive) {
        add(301, d->name.isEmpty() ? MakeResString(kStrUnknownName) : d->name);
        add(302, Text(d->drive->GetDisplayName()));
        // Shifting by 20 divides by 1,048,576 and drops the rest: 1,610,612,736 bytes show as
        // 1536, and anything below 1,048,576 as 0.
        add(303, QString::number(uint32_t(size >> 20)));
    } else if (d->volume && letteredVolume) {
        add(302, Text(d->volume->GetLabel()));
        add(308, FileSystemName(d->FileSystem()));
        add(303, QString::number(uint32_t(size >> 20)));
        add(309, QString::number(uint32_t(d->volume->usedBytes >> 20)));
    } else {
        add(319, QString::number(size));
        add(303, QString::number(uint32_t(size >> 20)));
    }
}

// The template's body is in this source file, so other files can link only the types instantiated
// here; a further device type needs its own line.
template void FillDeviceDetails<CDevice>(CTaskPanelGroup*, const CDevice*, bool);
template void FillDeviceDetails<CImageDevice>(CTaskPanelGroup*, const CImageDevice*, bool);

// ---- base

CImageOperation::CImageOperation(CGuiDoc* document, const PageInfo& info)
    : document_(document)
    , info_(info)
{
    // A command without an entry in states_ counts as neither enabled nor checked, so a page has
    // to enable any further command it offers.
    for (uint32_t id : kCommandsOfEveryPage)
        SetCommandState(id, kStateEnabled);
    // the pages themselves, the own page checked
    for (uint32_t page : { kPageStart, kPageCreateImage, kPageRestoreImage })
        SetCommandState(page, kStateEnabled | (page == info.pageId ? kStateChecked : 0));
}

CImageOperation::~CImageOperation() = default;

QString CImageOperation::Caption() const
{
    return MakeResString(info_.pageId);
}

QString CImageOperation::Name() const
{
    return StringTitle(Caption());
}

QString CImageOperation::Description() const
{
    // A text id of 0 in the page info stands for no text; Tip treats its id the same way.
    return info_.textId ? MakeResString(info_.textId) : QString();
}

QString CImageOperation::Tip() const
{
    return info_.tipId ? MakeResString(info_.tipId) : QString();
}

uint8_t CImageOperation::CommandState(uint32_t id) const
{
    auto it = states_.find(id);
    const uint8_t state = it == states_.end() ? 0 : it->second;
    // a helper program that is not installed is not offered
    if (id == kCmdHelperProgram && !HelperProgramInstalled())
        return state & ~kStateEnabled;
    return state;
}

void CImageOperation::EnableCommand(uint32_t id, bool enable)
{
    // Starts from the present state, so the checked bit survives; CheckCommand keeps the enabled
    // bit the same way.
    uint8_t s = CommandState(id);
    states_[id] = enable ? (s | kStateEnabled) : (s & ~kStateEnabled);
}

void CImageOperation::CheckCommand(uint32_t id, bool check)
{
    uint8_t s = CommandState(id);
    states_[id] = check ? (s | kStateChecked) : (s & ~kStateChecked);
}

CTaskPanelGroup* CImageOperation::AddGroup(uint32_t captionId, bool expanded)
{
    auto g = std::make_unique<CTaskPanelGroup>(captionId);
    g->caption = MakeResString(captionId);
    g->expanded = expanded;
    // groupList_ holds plain pointers for lookup while groups_ owns the objects. Each group is
    // allocated on its own, so the returned pointer stays valid when the vectors grow.
    groupList_.push_back(g.get());
    groups_.push_back(std::move(g));
    return groups_.back().get();
}

CTaskPanelGroupItem* CImageOperation::AddLink(
    CTaskPanelGroup* group, uint32_t commandId, uint32_t style, uint32_t textId)
{
    CTaskPanelGroupItem* item = group->AddLink(commandId, -1, style);
    item->textResource = textId;
    const QString command = MakeResString(commandId);
    // The text resource is used only when the style asks for it and textId is not 0; otherwise the
    // caption is the title part of the command's string.
    item->caption = (style & kItemTextResourceCaption) && textId ? item->GetText(2) : StringTitle(command);
    // The tooltip is the string's second line, or the first when there is no second.
    item->tooltip = StringLine2(command).isEmpty() ? StringLine1(command) : StringLine2(command);
    // the icon list of the model: one icon per link, in the order they were added
    item->iconIndex = static_cast<int>(iconCommands_.size());
    iconCommands_.push_back(commandId);
    return item;
}

std::vector<QIcon> CImageOperation::Icons() const
{
    // Order and repeats must match iconCommands_, because each link's iconIndex counts into this
    // list.
    std::vector<QIcon> icons;
    for (uint32_t id : iconCommands_)
        icons.push_back(CommandIcon(id));
    return icons;
}

void CImageOperation::ShowTab(uint32_t id, bool show)
{
    // The hidden ids are what is stored, so a tab is visible until it is hidden here, and showing
    // it twice does no harm.
    if (show)
        hiddenTabs_.erase(id);
    else
        hiddenTabs_.insert(id);
}

QWidget* CImageOperation::CreateTabWindow(uint32_t, QWidget*)
{
    return nullptr;
}

std::vector<uint32_t> CImageOperation::ToolBarCommands() const
{
    return {};
}

CImageOperationView* CImageOperation::CreateView(QWidget* parent)
{
    // a page without a view of its own: its colours, nothing more
    auto* view = new CImageOperationView(document_, parent);
    auto* wnd = new CPageTitleWnd(Name(), Description(), Colour1(), Colour2(), view);
    wnd->setObjectName(QStringLiteral("PageWnd%1").arg(PageId()));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wnd);
    return view;
}

CSettingsPage* CImageOperation::CreateSettingsPage(QWidget*)
{
    return nullptr;
}

int CImageOperation::LoadSettings(uint32_t)
{
    // The base has no stored options, so loading and saving do nothing and return 1.
    return 1;
}

void CImageOperation::ApplySettings() { }

int CImageOperation::SaveSettings(uint32_t)
{
    return 1;
}

void CImageOperation::FillPagesGroup()
{
    CTaskPanelGroup* group = groupList_.Find(kGroupPages);
    // A page that made no pages group is skipped without an error.
    if (!group)
        return;
    group->ClearItems();
    // The links follow the document's order of models and include this page's own.
    for (const auto& model : document_->operations())
        AddLink(group, model->PageId(), kStyleShown);
}

uint64_t CImageOperation::Execute(uint32_t id, uint64_t)
{
    switch (id) {
    case kCmdInitialise:
        FillPagesGroup();
        return 0;
    case kCmdEnd:
        // Reset is empty in the base; a page with something to let go at the end does it there.
        Reset();
        return 0;
    case kCmdDevicesChanged:
        // Nothing is rebuilt yet, since this page is not the one on display when the document
        // sends the command.
        refreshNeeded_ = 1;
        return 0;
    case kCmdPageActivated:
    case kCmdPageLeft:
        return 0;
    default:
        // A derived page handles its own commands first and passes the rest here; whatever is
        // unknown here too is answered as invalid.
        return kResultInvalid;
    }
}

uint64_t CImageOperation::RefreshIfDevicesChanged(const std::function<void()>& forget)
{
    if (!refreshNeeded_)
        return 0;
    // Lowered before the rebuild, so a call made in the course of it returns 0 and does not start
    // another. Several device changes in a row also lead to one rebuild.
    refreshNeeded_ = 0;
    // The caller's function runs before the rebuild, so the views are not built from the state it
    // drops.
    forget();
    CheckCommand(kCmdRefresh, true);
    return document_->ExecuteCommand(kCmdRebuild, 0);
}

void CImageOperation::Reset() { }

// ---- start page

CStartPage::CStartPage(CGuiDoc* document)
    : CImageOperation(
        document, { kPageStart, 249, 283, 0 /* the page id − 33001 */, QColor(151, 199, 240), QColor(49, 95, 183) })
{
    // Left empty here because the other models may not exist yet; FillPagesGroup adds the links at
    // kCmdInitialise.
    AddGroup(kGroupPages);
    CTaskPanelGroup* tasks = AddGroup(kGroupTasks);
    AddLink(tasks, kPageCreateImage, kStyleShown);
    AddLink(tasks, kPageRestoreImage, kStyleShown);
    AddLink(tasks, kCmdMountImage, kStyleShown);
    // Decided once, at construction, while CommandState asks again each time the command's state
    // is read.
    if (HelperProgramInstalled())
        AddLink(tasks, kCmdHelperProgram, kStyleHelperLink, kStrHelperLink);
    CTaskPanelGroup* help = AddGroup(kGroupHelp);
    AddLink(help, kCmdHelp, kStyleShown);
}

std::vector<uint32_t> CStartPage::ToolBarCommands() const
{
    return { kPageCreateImage, kPageRestoreImage, 0, kCmdMountImage, kCmdUnmountImage };
}

CImageOperationView* CStartPage::CreateView(QWidget* parent)
{
    return new CStartPageMainView(document_, parent);
}

uint64_t CStartPage::Execute(uint32_t id, uint64_t argument)
{
    if (id == kCmdRefresh) {
        // the start page shows no devices: the list is read anew for the pages that do
        // (after a mount or an unmount), which show it when they are opened
        document_->GetDeviceList(true);
        // A failed read does not show in this result; it is kept in the document's status, which
        // the next ExecuteCommand checks.
        return 0;
    }
    return CImageOperation::Execute(id, argument);
}

} // namespace gui
