/*
 * Builds and runs the open or save dialog from a filter of "|"-separated pairs, and measures list
 * lines so that a list box can scroll to its widest one. DoModal turns the stored options into one
 * request for the window layer and reduces the answer to a path and a code. The list box keeps
 * line widths and their maximum, which ApplyExtent gives to the items as their width.
 * SetUseTabStops measures nothing, so it belongs before the first line or before a SetTabStops
 * call.
 */
#include "gui/src/app/controls/FileDialogEx.h"

#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "platform/ui/core/StdDialogs.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <algorithm>

namespace gui {

namespace {
constexpr uint32_t kStrImageFiles = 212;
constexpr uint32_t kStrAllFiles = 247;
constexpr int kMeasureMargin = 6;
} // namespace

CFileDialogEx::CFileDialogEx(bool open, const QString& defaultExtension, const QString& proposedName, uint32_t flags,
    const QString& filter, const QString& title, QWidget* parent)
    : open_(open)
    , defaultExtension_(defaultExtension)
    , proposedName_(proposedName.trimmed().replace(u'\\', u'/'))
    , flags_(flags)
    , filter_(filter)
    , title_(title)
    , parent_(parent)
{
}

QStringList CFileDialogEx::Filters() const
{
    QStringList parts = filter_.split(u'|');
    QStringList result;
    // Entries come in pairs: "A|*.x;*.y||" splits into "A", "*.x;*.y" and two empty parts, which
    // gives "A (*.x *.y)"; the empty description then ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // the layer reads the patterns from the parentheses
        result.append(description.contains(u'(') ? description : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return result;
}

int CFileDialogEx::DoModal()
{
    ui::FileRequest request;
    request.caption = title_;
    const QFileInfo proposed(proposedName_);
    if (!proposedName_.isEmpty()) {
        // QFileInfo gives "." as the path of a bare name, so the folder is set only when the name
        // has one.
        if (proposedName_.contains(u'/'))
            request.folder = proposed.path();
        request.fileName = proposed.fileName();
    }
    request.filters = Filters();
    request.defaultSuffix = defaultExtension_;
    request.overwritePrompt = (flags_ & OFN_OVERWRITEPROMPT) != 0;
    request.parent = parent_;
    QString chosen = open_ ? ui::openFileName(request) : ui::saveFileName(request);
    // With this flag a chosen path that is no existing file, a folder included, counts as
    // cancelled: the path is emptied and the code becomes 2.
    if (!chosen.isEmpty() && open_ && (flags_ & OFN_FILEMUSTEXIST) && !QFileInfo(chosen).isFile())
        chosen.clear();
    resultPath_ = chosen;
    resultCode_ = chosen.isEmpty() ? 2 : 1;
    return resultCode_;
}

QString BuildImageFileFilter(bool withAllFiles)
{
    const QString images = MakeResString(kStrImageFiles);
    const QString ext = QString::fromLatin1(kImageExtension);
    if (!withAllFiles)
        return QStringLiteral("%1 (*.%2)|*.%3||").arg(images, ext, ext);
    // string 247 is the whole "all files" entry with its pattern
    QString all = MakeResString(kStrAllFiles);
    // The pattern is cut off here because the format below adds it again.
    const qsizetype paren = all.indexOf(QStringLiteral(" (*.*)"));
    if (paren >= 0)
        all.truncate(paren);
    return QStringLiteral("%1 (*.%2)|*.%3|%4 (*.*)|*.*||").arg(images, ext, ext, all);
}

// ---- list box

CHorzListBox::CHorzListBox(QWidget* parent)
    : QListWidget(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int CHorzListBox::Measure(const QString& text)
{
    if (!tabStopsSet_)
        SetTabStops({ 2 });
    const QFontMetrics fm(font());
    int width = 0;
    if (useTabStops_) {
        std::vector<int> stops = tabStops_;
        width = fm.size(Qt::TextSingleLine | Qt::TextExpandTabs, text, static_cast<int>(stops.size()),
                      stops.empty() ? nullptr : stops.data())
                    .width();
    } else {
        width = fm.horizontalAdvance(text);
    }
    return width + kMeasureMargin;
}

void CHorzListBox::ApplyExtent()
{
    // the view scrolls over the widest item hint
    for (int i = 0; i < count(); ++i)
        item(i)->setSizeHint(QSize(maxWidth_, QFontMetrics(font()).height() + 2));
    doItemsLayout();
}

int CHorzListBox::AddString(const QString& text)
{
    return InsertString(-1, text);
}

int CHorzListBox::InsertString(int index, const QString& text)
{
    if (index < 0 || index > count())
        index = count();
    insertItem(index, text);
    if (!suspend_) {
        const int w = Measure(text);
        // The position is limited to the end of widths_, whose length can differ from the line
        // count because ResetContent doesn't touch it.
        widths_.insert(widths_.begin() + std::min<size_t>(static_cast<size_t>(index), widths_.size()), w);
        maxWidth_ = std::max(maxWidth_, w);
        ApplyExtent();
    }
    return index;
}

int CHorzListBox::DeleteString(int index)
{
    if (index < 0 || index >= count())
        return -1;
    delete takeItem(index);
    const int left = count();
    if (!suspend_ && static_cast<size_t>(index) < widths_.size()) {
        const int removed = widths_[static_cast<size_t>(index)];
        widths_.erase(widths_.begin() + index);
        // Only the loss of a widest line needs a new search: of 40, 90 and 60, deleting 90 gives
        // 60, while deleting 40 leaves 90.
        if (removed >= maxWidth_) {
            maxWidth_ = 0;
            // Widths left over from ResetContent lie behind those of the present lines, so the
            // search stops after the lines that remain.
            for (size_t i = 0; i < widths_.size() && i < static_cast<size_t>(left); ++i)
                maxWidth_ = std::max(maxWidth_, widths_[i]);
        }
        ApplyExtent();
    }
    return left;
}

bool CHorzListBox::SetTabStops(const std::vector<int>& dialogUnits)
{
    // Set before any measuring, since Measure calls back here with a default stop while the flag
    // is false.
    tabStopsSet_ = true;
    tabStops_.clear();
    if (!dialogUnits.empty()) {
        // dialog units to pixels through the average character width of the font
        const int w = QFontMetrics(font()).horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // w covers 52 letters, so w / 26 is twice the average width and the halving rounds it; a
        // unit is a quarter of the average. With w = 364 the average is 7, and t = 2 gives (7 * 2
        // + 2) / 4 = 4 pixels.
        for (int t : dialogUnits)
            tabStops_.push_back(((w / 26 + 1) / 2 * t + 2) / 4);
    }
    if (!suspend_) {
        widths_.clear();
        maxWidth_ = 0;
        for (int i = 0; i < count(); ++i) {
            const int m = Measure(item(i)->text());
            widths_.push_back(m);
            maxWidth_ = std::max(maxWidth_, m);
        }
        ApplyExtent();
    }
    return true;
}

void CHorzListBox::ResetContent()
{
    clear();
}

} // namespace gui
