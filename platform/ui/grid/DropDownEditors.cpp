/*
 * Provides cell editors larger than their cell and the completion of typed text. Editors are
 * marked by dynamic properties, so isDropDown() and bindsItself() can question any widget without
 * knowing its class. The panel watches the keys of its edits to lead Enter from line to line.
 */
#include "platform/ui/grid/DropDownEditors.h"

#include <algorithm>

#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace ui {

namespace {

const char* const kDropDown = "ui_dropDown";
const char* const kBindsItself = "ui_bindsItself";

} // namespace

DropDownPanel::DropDownPanel(DataSource* source, const std::vector<Line>& lines, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("DropDownPanel"));
    setProperty(kDropDown, true);
    setProperty(kBindsItself, true);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* form = new QFormLayout(this);
    // Top 4 and bottom 6 together make kMargin, the amount sizeHint() adds to the lines: three
    // lines of 24 give 82.
    form->setContentsMargins(4, 4, 4, kMargin - 4);
    form->setVerticalSpacing(2);
    for (const Line& l : lines) {
        auto* edit = new DbNumberEdit(this);
        edit->setObjectName(QStringLiteral("Edit") + l.field);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bind(edit, source, l.field);
        edit->installEventFilter(this);
        form->addRow(new QLabel(l.label, this), edit);
        edits_.push_back(edit);
        lineHeight_ = std::max(lineHeight_, edit->sizeHint().height() + form->verticalSpacing());
    }
    setFocusProxy(edits_.empty() ? nullptr : edits_.front());
}

QSize DropDownPanel::sizeHint() const
{
    return { kWidth, int(edits_.size()) * lineHeight_ + kMargin };
}

bool DropDownPanel::eventFilter(QObject* o, QEvent* e)
{
    // Enter writes the line and goes on to the next one; on the last line it ends the panel
    if (e->type() == QEvent::KeyPress && !edits_.empty() && o != edits_.back()) {
        const int taste = static_cast<QKeyEvent*>(e)->key();
        if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
            auto* edit = static_cast<QWidget*>(o);
            if (FieldLink* link = FieldLink::of(edit))
                link->write();
            const auto it = std::find(edits_.begin(), edits_.end(), edit);
            if (it != edits_.end() && it + 1 != edits_.end()) {
                (*(it + 1))->setFocus();
                (*(it + 1))->selectAll();
            }
            // Consumes the key, otherwise Enter would also reach the edit.
            return true;
        }
    }
    return QFrame::eventFilter(o, e);
}

void DropDownPanel::showEvent(QShowEvent* e)
{
    QFrame::showEvent(e);
    if (!edits_.empty()) {
        edits_.front()->setFocus();
        edits_.front()->selectAll();
    }
}

MemoDropDown::MemoDropDown(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Only the drop-down mark is set, so bindsItself() stays false for a memo.
    setProperty(kDropDown, true);
    // Tab leaves the memo instead of inserting a tab character.
    setTabChangesFocus(true);
}

QSize MemoDropDown::sizeHint() const
{
    // Width 0 because the column sets it; 16-pixel lines and a 1-pixel frame give a height of 90.
    return { 0, fontMetrics().lineSpacing() * kLines + 2 * frameWidth() + 8 };
}

void completeTyped(QLineEdit* edit, const QString& typed, const QString& completed)
{
    if (!edit || completed.size() <= typed.size() || !completed.startsWith(typed, Qt::CaseInsensitive))
        return;
    // Keeps the user's own letters: "ber" with "Berlin" becomes "berlin", with "lin" selected. An
    // empty typed text gets the whole completion, all selected.
    edit->setText(typed + completed.mid(typed.size()));
    edit->setSelection(int(typed.size()), int(completed.size() - typed.size()));
}

bool isDropDown(const QWidget* editor)
{
    return editor && editor->property(kDropDown).toBool();
}

bool bindsItself(const QWidget* editor)
{
    return editor && editor->property(kBindsItself).toBool();
}

} // namespace ui
