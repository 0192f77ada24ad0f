// The designer's edits of components: adding one from the palette, a field dropped on a band,
// the formatted text in its editor dialog, and moving and resizing the selection on the grid.
#include "platform/report/widgets/DesignerWindow.h"

#include "platform/report/richtext/RtfConverter.h"
#include "platform/report/widgets/internal/DesignCanvas.h"
#include "platform/rtl/Rtf.h"
#include "platform/ui/core/Modal.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace report {

using namespace designer;

// Edits components in one pattern: snapshot() before the change, changed() after it. An addition
// then selects the new component by name and returns what findByName() gives, because pointers are
// looked up again after these calls instead of being kept. dropField builds on addComponent and
// adds the binding to the field; moving and resizing both go through reshapeSelection and differ
// just in how they compute the new rectangle. The text editor works on a document of its own and
// touches the template after OK.
Component* DesignerWindow::addComponent(ComponentKind kind, int bandIndex, QPointF posMm)
{
    const auto bands = canvasBands();
    // Checked before the snapshot, so an index such as the -1 of bandAt() leaves no undo step
    // behind.
    if (bandIndex < 0 || size_t(bandIndex) >= bands.size())
        return nullptr;
    snapshot();
    // Fetched again after the snapshot instead of being taken from the list above.
    Band* band = canvasBands()[size_t(bandIndex)];
    const bool picture = kind == ComponentKind::Image || kind == ComponentKind::Chart || kind == ComponentKind::Region;
    // Pictures, charts and regions take the height of the band within 5 to 20 mm: a band of 12 mm
    // gives 12, one of 50 gives 20, one of 3 gives 5. Other kinds start with 40 x 5 mm.
    const QSizeF size = picture ? QSizeF(40, std::min(20.0, std::max(5.0, band->height))) : QSizeF(40, 5);
    // The name is built from the element name of the kind with a capital first letter;
    // uniqueName() has to keep it distinct, since selection and lookup go by name.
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
    // Copied before changed(), after which c is no longer used.
    const QString name = c.name;
    changed();
    selectComponent(name);
    return t_.findByName(name);
}

// Adds the component that suits the field's type and binds it. The result is nullptr, with the
// template unchanged, for an unknown pipeline, for a field that is missing or hidden from the
// designer, and for a band index out of range.
Component* DesignerWindow::dropField(const QString& pipeline, const QString& field, int bandIndex, QPointF posMm)
{
    const auto p = samples_.find(pipeline);
    if (!p)
        return nullptr;
    const QList<FieldDef> defs = p->fields();
    // The name is compared without regard to case, but the spelling of the definition is what gets
    // stored.
    const auto def = std::find_if(defs.begin(), defs.end(),
        [&](const FieldDef& f) { return f.name.compare(field, Qt::CaseInsensitive) == 0 && f.designerVisible; });
    if (def == defs.end())
        return nullptr;
    // Memo fields become memos, pictures and blobs become images, and the remaining types a plain
    // text.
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
    // Stored just when it differs from the template's own pipeline, so a field of the main
    // pipeline carries its field name alone.
    if (pipeline.compare(t_.pipeline(), Qt::CaseInsensitive) != 0)
        c->setAttr(QStringLiteral("pipeline"), p->name());
    if (!def->format.isEmpty())
        c->setAttr(QStringLiteral("format"), def->format);
    if (kind == ComponentKind::Memo)
        c->setAttr(QStringLiteral("stretch"), QStringLiteral("true"));
    if (kind == ComponentKind::Image)
        c->setAttr(QStringLiteral("keepAspect"), QStringLiteral("true"));
    // Tested as a flag, because the alignment may also hold a vertical part.
    if (def->alignment & Qt::AlignRight)
        c->setAttr(QStringLiteral("align"), QStringLiteral("right"));
    const QString name = c->name;
    // Needed a second time: addComponent reported its change before the attributes above were set.
    changed();
    selectComponent(name);
    return t_.findByName(name);
}

// Returns true after OK. An unknown component, one of another kind and a cancelled dialog give
// false and leave the template as it was.
bool DesignerWindow::editRichText(const QString& componentName)
{
    Component* c = t_.findByName(componentName);
    if (!c || c->kind() != ComponentKind::RichText)
        return false;
    // Lives on the stack for the length of the call; the widgets below are its children and go
    // with it.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FormatierterText"));
    dialog.setWindowTitle(QStringLiteral("Formatierter Text - %1").arg(c->name));
    auto* layout = new QVBoxLayout(&dialog);
    auto* bar = new QToolBar(&dialog);
    auto* edit = new QTextEdit(&dialog);
    edit->setObjectName(QStringLiteral("Text"));
    // Set before the text is loaded, so that text without a font of its own appears in the font of
    // the component.
    edit->document()->setDefaultFont(c->font.toFont());
    const QByteArray bytes = rtl::memoBytes(c->text);
    // The stored text may be RTF or plain. OK writes RTF in both cases, so plain text is converted
    // the first time it is confirmed.
    if (rtl::istRtf(bytes))
        RtfConverter::rtfLesen(bytes, *edit->document());
    else
        edit->setPlainText(c->text);
    // Adds a checkable button for one property of the character format. The format passed on holds
    // that property alone, and merging leaves the others as they are: switching bold on keeps
    // italics. apply is captured by value because the button is used after this lambda has
    // returned.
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
        // setChecked() does not emit triggered, so showing the format does not apply it again. The
        // actions are found by the object names given above. Weights above bold also count as
        // bold.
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
        // A copy of its own for each button, since the slot runs after the loop has ended.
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
    // Cancelling returns before the snapshot and so adds no undo step.
    if (ui::execModal(dialog) != QDialog::Accepted)
        return false;
    // RTF is 7-bit text: characters beyond it are written as escapes
    const QString rtf = QString::fromLatin1(RtfConverter::rtfSchreiben(*edit->document()));
    snapshot();
    // Looked up by name once more, as the dialog and the snapshot lie between this line and the
    // first lookup.
    t_.findByName(componentName)->setText(rtf);
    changed();
    return true;
}

// Common path of moving and resizing: reshape gets the current rectangle in millimetres and
// returns the new one. Nothing happens without a selection, not even a snapshot.
void DesignerWindow::reshapeSelection(const std::function<QRectF(const QRectF&)>& reshape)
{
    Component* c = selectedComponent();
    if (!c)
        return;
    snapshot();
    // Fetched again after the snapshot, so the change goes to the component the template holds
    // now.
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

// The upper left corner stays, and neither side gets smaller than one grid cell.
void DesignerWindow::resizeSelection(double dwMm, double dhMm)
{
    reshapeSelection([dwMm, dhMm](const QRectF& r) {
        return QRectF(
            r.topLeft(), QSizeF(std::max(kGrid, snap(r.width() + dwMm)), std::max(kGrid, snap(r.height() + dhMm))));
    });
}

} // namespace report
