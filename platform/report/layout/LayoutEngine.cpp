// The band layout: page style behind each page, title once, page header, group headers
// and footers on breaks of their field, a detail band per row (subreports inside it),
// summary, page footer pinned to the bottom. Stretching text grows its band and moves the
// components that shift with it; a band that no longer fits starts a new page, a band
// taller than a page splits between the lines of its text or is clipped on a page of its
// own, so pagination always advances. Programs run before each printed band and
// component (onPrint) and may hide or change what is printed; calculated values evaluate
// their expressions; variables follow the detail rows with their aggregate and reset.
#include "platform/report/layout/internal/LayoutEngine.h"
#include "platform/report/Error.h"

#include <algorithm>

namespace report {

namespace layout {

namespace {

// The rectangle, the line and each text baseline hold their own coordinates, so all of them have
// to move by the same dy; otherwise the text would leave its box.
void shift(DisplayItem& it, double dy)
{
    it.rect.translate(0, dy);
    it.line.translate(0, dy);
    for (TextLine& l : it.lines)
        l.pos.ry() += dy;
}

void shift(Piece& p, double dy)
{
    shift(p.item, dy);
    p.region.rectMm.translate(0, dy);
}

} // namespace

// Pipelines and variables are prepared before newPage(), because opening the first page can
// already build bands. The closing closePage() is needed for the last page, which no further
// newPage() closes, and finish() needs the final number of pages. The document is moved out at the
// end, so an engine serves one run.
RenderedDocument Engine::run()
{
    doc_.name = t_.name();
    doc_.page = t_.pageSetup();
    doc_.highlight = opt_.highlight;
    doc_.outlinedTags = opt_.outlinedTags;
    const PageSetup& ps = doc_.page;
    left_ = ps.margins.left();
    top_ = ps.margins.top();
    pageH_ = ps.pageSize().height();
    bodyLimit_ = pageH_ - ps.margins.bottom();

    // the bands that stand once in a report; the last of a kind wins
    const std::pair<BandKind, const Band * Engine::*> single[]
        = { { BandKind::PageStyle, &Engine::pageStyle_ }, { BandKind::PageHeader, &Engine::pageHeader_ },
              { BandKind::PageFooter, &Engine::pageFooter_ }, { BandKind::Title, &Engine::title_ },
              { BandKind::Detail, &Engine::detail_ }, { BandKind::Summary, &Engine::summary_ } };
    for (Band* b : t_.bands())
        for (const auto& [kind, band] : single)
            if (b->kind == kind)
                this->*band = b;
    for (Group* g : t_.groups())
        groups_.push_back(g);

    bindPipelines();
    prepareVariables();

    newPage();
    printBand(title_, left_);
    runRows();
    printBand(summary_, left_);
    closePage();
    finish();
    return std::move(doc_);
}

// Closes the current page, opens the next and commits its fixed bands in drawing order:
// letterhead, page style, page header, repeated group headers. They go through commit() instead of
// place(), so opening a page cannot trigger another page break.
void Engine::newPage()
{
    if (!doc_.pages.empty())
        closePage();
    if (opt_.progress && !opt_.progress(int(doc_.pages.size()) + 1))
        throw Error(QStringLiteral("Der Aufbau des Berichts wurde abgebrochen."), t_.name());
    // The flag is on exactly when the page changes while a detail band is printing, where
    // accumulate() has already taken in the current row. The earlier value returns at the end.
    const bool before = useBefore_;
    useBefore_ = inDetail_;
    // closePage() has already built the old page's footer, so that footer still saw the values
    // reset here.
    if (!doc_.pages.empty())
        resetVariables(QStringLiteral("page"));
    doc_.pages.emplace_back();
    // Holds for each page the index of the page where its numbering starts. Three pages with a
    // reset pending before the third give 0, 0, 2.
    section_.push_back(pendingReset_ || section_.empty() ? int(doc_.pages.size()) - 1 : section_.back());
    pendingReset_ = false;
    y_ = top_;
    const bool first = doc_.pages.size() == 1;
    bodyBottom_ = bodyLimit_;
    if (pageFooter_ && pageFooter_->visible)
        bodyBottom_ -= pageFooter_->height;
    bodyTop_ = y_;
    if (overlay_ && (first || overlayPages_ == OverlayPages::All))
        if (const Band* style = overlay_->band(BandKind::PageStyle); style && style->visible) {
            const QMarginsF m = overlay_->pageSetup().margins;
            Instance letterhead = build(*style, m.left());
            commit(letterhead, m.top());
        }
    if (pageStyle_ && pageStyle_->visible) {
        Instance style = build(*pageStyle_, left_);
        commit(style, top_);
    }
    if (pageHeader_ && pageHeader_->visible && (!first || pageHeader_->firstPage)) {
        Instance h = build(*pageHeader_, left_);
        commit(h, y_);
        y_ += h.height;
    }
    // reprintLevels_ counts the outer groups that stay open across this break. Groups further in
    // are closing or about to print their own header, so repeating it here would show it wrongly
    // or twice.
    for (size_t i = 0; i < reprintLevels_ && i < groups_.size(); ++i)
        if (groups_[i]->reprintHeader)
            if (Band* hb = groups_[i]->header(); hb && hb->visible) {
                Instance h = build(*hb, left_);
                commit(h, y_);
                y_ += h.height;
            }
    // From here on y_ at bodyTop_ means that the page has no body content yet; place() and
    // runRows() use this test to avoid leaving empty pages.
    bodyTop_ = y_;
    useBefore_ = before;
}

// closed_ is the number of pages already closed, so a second call for the same page adds no second
// footer. The footer needs no place(), because newPage() has taken its height off bodyBottom_.
void Engine::closePage()
{
    if (closed_ == doc_.pages.size())
        return;
    closed_ = doc_.pages.size();
    if (pageFooter_ && pageFooter_->visible) {
        const bool before = useBefore_;
        useBefore_ = inDetail_;
        Instance f = build(*pageFooter_, left_);
        useBefore_ = before;
        footerFrom_ = doc_.pages.back().items.size();
        commit(f, bodyLimit_ - pageFooter_->height);
    }
}

// Moves the pieces from band to page coordinates; page-anchored ones already hold page positions.
// The pieces committed together share one instance number, so each part of a split band gets its
// own. The items are moved out, and callers may only use the height of inst afterwards.
void Engine::commit(Instance& inst, double atY)
{
    RenderedPage& page = doc_.pages.back();
    const int pageIndex = int(doc_.pages.size()) - 1;
    const int instance = nextInstance_++;
    for (Piece& p : inst.pieces) {
        if (!p.pageAnchored)
            shift(p, atY);
        p.item.instance = instance;
        if (p.hasRegion) {
            p.region.page = pageIndex;
            doc_.regions.push_back(p.region);
        }
        page.items.push_back(std::move(p.item));
    }
}

// The position of a line is its baseline: a baseline at 14 with an ascent of 4 and a line height
// of 5 spans 10 to 15.
double Engine::lineBottom(const DisplayItem& it, size_t i, double lh, double asc)
{
    return it.lines[i].pos.y() - asc + lh;
}

// Divides a band at cut, measured from the band's top, into inst for this page and rest for the
// next. The first pass only moves the cut up, to the top of a text line it would cross. On false
// inst is untouched, which place() needs to try a new page or to clip.
bool Engine::split(Instance& inst, double cut, Instance& rest)
{
    bool crossing = false;
    for (const Piece& p : inst.pieces) {
        const DisplayItem& it = p.item;
        if (it.type == DisplayItem::Type::RichText && it.rect.top() < cut && it.rect.bottom() > cut) {
            const double keep = RichLayout::lineBreakBefore(*it.rich, it.richOffset + cut - it.rect.top());
            cut = std::min(cut, it.rect.top() + std::max(0.0, keep - it.richOffset));
            crossing = true;
            continue;
        }
        if (it.type != DisplayItem::Type::Text || it.lines.size() < 2 || it.rect.top() >= cut
            || it.rect.bottom() <= cut)
            continue;
        const double lh = measure_.lineHeight(it.font), asc = measure_.ascent(it.font);
        // With line bottoms at 5, 10, 15 and 20 and a cut at 12, the third line is the first to
        // pass it, so the cut rises to that line's top at 10.
        for (size_t i = 0; i < it.lines.size(); ++i)
            if (lineBottom(it, i, lh, asc) > cut + kEps) {
                cut = std::min(cut, it.lines[i].pos.y() - asc);
                crossing = true;
                break;
            }
    }
    // A cut at the very top would leave an empty head and a rest as tall as before, and place()
    // would not advance.
    if (!crossing || cut <= kEps)
        return false;
    Instance head;
    // a piece across the cut ends there; tail, a copy holding what stays of it, starts the rest
    const auto cutPiece = [&](Piece& p, Piece tail) {
        DisplayItem& it = p.item;
        const double bottom = it.rect.bottom();
        it.rect.setBottom(cut);
        p.region.rectMm = it.rect;
        tail.item.rect = QRectF(it.rect.left(), cut, it.rect.width(), bottom - cut);
        tail.region.rectMm = tail.item.rect;
        shift(tail, -cut);
        head.pieces.push_back(std::move(p));
        rest.pieces.push_back(std::move(tail));
    };
    for (Piece& p : inst.pieces) {
        DisplayItem& it = p.item;
        if (it.rect.bottom() <= cut + kEps) {
            head.pieces.push_back(std::move(p));
        } else if (it.rect.top() >= cut - kEps) {
            shift(p, -cut);
            rest.pieces.push_back(std::move(p));
        } else if (it.type == DisplayItem::Type::RichText) {
            Piece tail = p;
            // The tail keeps the whole rich text and skips more of it: an item starting at 2 and
            // cut at 10 raises the offset by 8.
            tail.item.richOffset = it.richOffset + (cut - it.rect.top());
            cutPiece(p, std::move(tail));
        } else if (it.type == DisplayItem::Type::Text && it.lines.size() > 1) {
            const double lh = measure_.lineHeight(it.font), asc = measure_.ascent(it.font);
            Piece tail = p;
            tail.item.lines.clear();
            std::vector<TextLine> keep;
            for (size_t i = 0; i < it.lines.size(); ++i)
                (lineBottom(it, i, lh, asc) <= cut + kEps ? keep : tail.item.lines).push_back(it.lines[i]);
            it.lines = std::move(keep);
            cutPiece(p, std::move(tail));
        } else {
            // Other pieces across the cut, such as a picture or a single line of text, are not
            // divided and stay with the head.
            head.pieces.push_back(std::move(p));
        }
    }
    head.height = cut;
    rest.height = inst.height - cut;
    inst = std::move(head);
    return true;
}

// Each pass commits the band, commits a head and goes on with a shorter rest, or moves to a fresh
// page and tries again with more room. kEps absorbs rounding, so a band that exactly fills the
// space is not pushed on.
void Engine::place(Instance inst, bool keepTogether)
{
    for (;;) {
        const double avail = bodyBottom_ - y_;
        if (inst.height <= avail + kEps) {
            commit(inst, y_);
            y_ += inst.height;
            return;
        }
        // a band that can split between lines starts on this page unless kept together
        Instance rest;
        // At the top of the body a new page would give no more room, so there even a band marked
        // keepTogether may split.
        const bool onThisPage = !keepTogether || y_ <= bodyTop_ + kEps;
        if (onThisPage && split(inst, avail, rest)) {
            commit(inst, y_);
            newPage();
            inst = std::move(rest);
            continue;
        }
        if (y_ > bodyTop_ + kEps) {
            newPage();
            continue;
        }
        // taller than a page and not splittable: clipped on a page of its own
        std::erase_if(inst.pieces, [&](const Piece& p) { return p.item.rect.top() >= avail; });
        for (Piece& p : inst.pieces)
            if (p.item.rect.bottom() > avail)
                p.item.rect.setBottom(avail);
        commit(inst, y_);
        y_ = bodyBottom_;
        return;
    }
}

void Engine::printBand(const Band* b, double x0)
{
    if (!b || !b->visible)
        return;
    std::vector<Component*> subs;
    for (Component* c : b->components())
        if (c->kind() == ComponentKind::SubReport && shown(*c))
            subs.push_back(c);
    if (subs.empty()) {
        place(build(*b, x0), b->keepTogether);
        return;
    }
    std::sort(subs.begin(), subs.end(), [](Component* a, Component* c) { return a->y < c->y; });
    const Component& sub = *subs.front();
    place(build(*b, x0, sub.y), b->keepTogether);
    runSubReport(sub, x0 + sub.x);
    // A band 50 high with a subreport box from 20 to 30 leaves 20 below the subreport's output.
    // The lower bound of 0 stops y_ from moving up when the box reaches past the band.
    y_ += std::max(0.0, b->height - sub.y - sub.h);
}

// Walks the pipeline by moving its shared position in row_ and puts the old position back, so a
// subreport over the main pipeline does not lose the outer row. Its bands go through printBand(),
// which allows nested subreports and skips kinds that are absent. Without a row set only title and
// summary print.
void Engine::runSubReport(const Component& sub, double x0)
{
    const QString pipe = sub.pipeline.isEmpty() ? main_ : sub.pipeline;
    const RowSet* rs = rowSet(pipe);
    const auto bands = sub.bands();
    const auto bandOf = [&](BandKind k) -> const Band* {
        for (Band* b : bands)
            if (b->kind == k)
                return b;
        return nullptr;
    };
    const QString key = pipe.toUpper();
    const int saved = row_.value(key);
    row_[key] = 0;
    printBand(bandOf(BandKind::Title), x0);
    if (rs)
        for (size_t r = 0; r < rs->rows.size(); ++r) {
            row_[key] = int(r);
            printBand(bandOf(BandKind::Detail), x0);
        }
    printBand(bandOf(BandKind::Summary), x0);
    row_[key] = saved;
}

// Reads the row that row_ points at, so callers move row_ to ask about another. Missing rows or an
// unknown field give an empty key that never changes; such a group breaks only at the first row or
// together with an outer group.
QString Engine::groupKey(const Group& g) const
{
    const RowSet* rs = rowSet(main_);
    if (!rs)
        return QString();
    const int f = rs->fieldIndex(g.field);
    return f < 0 ? QString() : rs->value(row_.value(main_.toUpper()), f).toString();
}

// Counts the rows from first on whose keys match at this level and in the groups around it, then
// adds one header and footer for this level and each inner one: five rows of 6 with 8 and 7 make
// 45. keys must belong to row first, and the main row set must exist, as it does inside the loop
// of runRows().
double Engine::groupHeight(size_t level, size_t first, const std::vector<QString>& keys)
{
    const RowSet* rs = rowSet(main_);
    const QString key = main_.toUpper();
    const int saved = row_.value(key);
    size_t last = first;
    for (; last + 1 < rs->rows.size(); ++last) {
        row_[key] = int(last + 1);
        bool same = true;
        for (size_t j = 0; j <= level && same; ++j)
            same = groupKey(*groups_[j]) == keys[j];
        if (!same)
            break;
    }
    row_[key] = saved;
    double h = double(last - first + 1) * nominal(detail_);
    for (size_t j = level; j < groups_.size(); ++j)
        h += nominal(groups_[j]->header()) + nominal(groups_[j]->footer());
    return h;
}

void Engine::runRows()
{
    const RowSet* rs = rowSet(main_);
    const size_t n = rs ? rs->rows.size() : 0;
    const QString key = main_.toUpper();
    std::vector<QString> keys(groups_.size());
    for (size_t r = 0; r < n; ++r) {
        row_[key] = int(r);
        // The outermost group whose key changed; the groups inside it restart too, even with equal
        // keys. With two groups, 0 means both restart, 1 only the inner one, 2 neither.
        size_t level = groups_.size();
        for (size_t i = 0; i < groups_.size(); ++i) {
            const QString k = groupKey(*groups_[i]);
            if ((r == 0 || k != keys[i]) && level == groups_.size())
                level = i;
            keys[i] = k;
        }
        if (r > 0 && level < groups_.size()) {
            // The footers belong to the groups that just ended, so they print from the last row of
            // those groups, innermost first.
            row_[key] = int(r) - 1;
            reprintLevels_ = level;
            for (size_t j = groups_.size(); j-- > level;)
                printBand(groups_[j]->footer(), left_);
            row_[key] = int(r);
            bool breakPage = false;
            for (size_t j = level; j < groups_.size(); ++j) {
                breakPage |= groups_[j]->newPage;
                pendingReset_ |= groups_[j]->resetPageNumber;
            }
            if ((breakPage || pendingReset_) && y_ > bodyTop_ + kEps)
                newPage();
        }
        if (level < groups_.size()) {
            reprintLevels_ = level;
            // headers stay with the first row of their group; a group kept together
            // starts on a new page when it would fit there but not here
            double need = nominal(detail_);
            for (size_t j = level; j < groups_.size(); ++j) {
                need += nominal(groups_[j]->header());
                if (groups_[j]->keepTogether) {
                    const double whole = groupHeight(j, r, keys);
                    if (whole <= bodyBottom_ - bodyTop_ + kEps)
                        need = std::max(need, whole);
                }
            }
            if (y_ + need > bodyBottom_ + kEps && y_ > bodyTop_ + kEps)
                newPage();
            for (size_t j = level; j < groups_.size(); ++j) {
                // The footers of the ended group are already printed, so this reset cannot take
                // their totals away. The new row is accumulated only after the headers.
                resetVariables(QStringLiteral("group:") + groups_[j]->name);
                printBand(groups_[j]->header(), left_);
            }
        }
        reprintLevels_ = groups_.size();
        accumulate();
        inDetail_ = true;
        printBand(detail_, left_);
        inDetail_ = false;
    }
    if (n > 0) {
        row_[key] = int(n) - 1;
        for (size_t j = groups_.size(); j-- > 0;) {
            reprintLevels_ = j;
            printBand(groups_[j]->footer(), left_);
        }
        // No group is open any more, so a page opened for the summary repeats no group header.
        reprintLevels_ = 0;
    }
}

// Runs once the last page is closed, because only then are the last page and the length of each
// numbering section known. Text that shows page numbers is laid out here for the same reason.
void Engine::finish()
{
    // a footer that is not wanted on the last page (its regions go with it)
    if (pageFooter_ && pageFooter_->visible && !pageFooter_->lastPage) {
        const int last = int(doc_.pages.size()) - 1;
        auto& items = doc_.pages.back().items;
        items.erase(items.begin() + std::ptrdiff_t(footerFrom_), items.end());
        const double footerTop = bodyLimit_ - pageFooter_->height;
        std::erase_if(
            doc_.regions, [&](const HitRegion& r) { return r.page == last && r.rectMm.top() >= footerTop - kEps; });
    }
    const int count = int(doc_.pages.size());
    for (int i = 0; i < count; ++i) {
        const int start = section_[size_t(i)];
        // With section_ at 0, 0, 2 the pages become 1 of 2, 2 of 2 and 1 of 1.
        int end = i;
        while (end + 1 < count && section_[size_t(end + 1)] == start)
            ++end;
        RenderedPage& page = doc_.pages[size_t(i)];
        page.number = i - start + 1;
        page.count = end - start + 1;
        for (DisplayItem& it : page.items) {
            QString text;
            switch (it.sysVar) {
            case SysVar::Page:
                text = QString::number(page.number);
                break;
            case SysVar::PageCount:
                text = QString::number(page.count);
                break;
            case SysVar::PageOfPages:
                text = QStringLiteral("Seite %1 von %2").arg(page.number).arg(page.count);
                break;
            default:
                continue;
            }
            layoutLines(it, QStringList { text });
        }
    }
}

} // namespace layout

Report::Report(Template t, PipelineSet pipelines)
    : template_(std::move(t))
    , pipelines_(std::move(pipelines))
{
}

RenderedDocument Report::render() const
{
    layout::Engine e(template_, pipelines_, options_, overlay_.get(), overlayPages_, runtime_);
    return e.run();
}

// Keeps a clone, so the caller may change or drop its template afterwards. A later call replaces
// the earlier letterhead.
void Report::setOverlay(const Template& letterhead, OverlayPages pages)
{
    overlay_ = std::make_shared<const Template>(letterhead.clone());
    overlayPages_ = pages;
}

void Report::addRuntimeComponent(
    const Band* band, std::shared_ptr<CustomComponent> component, const QRectF& rectMm, Anchor anchor)
{
    runtime_.push_back({ band, std::move(component), rectMm, anchor });
}

} // namespace report
