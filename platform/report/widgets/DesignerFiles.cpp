// The designer's files and views of the template: new, open, save with the guard, the page set-up,
// the XML tab and the preview with the sample data.
#include "platform/report/widgets/DesignerWindow.h"

#include "platform/report/Error.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/PageSetup.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/StdDialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>

namespace report {

namespace {

// a template that cannot be read or written
void showError(QWidget* parent, const QString& text)
{
    ui::showMessage(
        { .icon = ui::Icon::Error, .caption = QStringLiteral("Vorlagen-Designer"), .text = text, .parent = parent });
}

} // namespace

// ---- files

bool DesignerWindow::askSavePath()
{
    const QString p = ui::saveFileName({ .caption = QStringLiteral("Vorlage speichern unter"),
        .fileName = path_,
        .filters = { QStringLiteral("Berichtsvorlagen (*.rtm)") },
        .defaultSuffix = QStringLiteral("rtm"),
        .parent = this });
    // An empty name means the dialog was cancelled; path_ then keeps its value and save() stops.
    if (p.isEmpty())
        return false;
    path_ = p;
    return true;
}

// Asks for a name just when the template has none yet, then leaves the writing to saveAs().
bool DesignerWindow::save()
{
    applyProgramText();
    if (path_.isEmpty() && !askSavePath())
        return false;
    return saveAs(path_);
}

// path_ and saved_ change after a successful write, so a refusal by the guard or an error leaves
// both as they were. saved_ holds the XML of the template as last written or opened.
bool DesignerWindow::saveAs(const QString& path)
{
    applyProgramText();
    // The guard is optional; without one the template is written directly.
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
    // Taken before the template is replaced, so the old one can be brought back by undo.
    snapshot();
    t_ = Template();
    path_.clear();
    // Selection and program index refer to the old template and would point at nothing, or at
    // something else, in the new one.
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
        // Loaded into a local first: a file that cannot be read throws before the snapshot and
        // leaves the current template and the undo list alone.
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
    // The dialog works on t_ itself, so the state before it is kept as XML. OK without a
    // difference adds no undo step.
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
        // Parsed before the snapshot, so XML with an error changes neither the template nor the
        // undo list.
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

// Returns an empty string on success and the error text otherwise. After an error the preview
// keeps the document it had, and the status line shows the reason.
QString DesignerWindow::refreshPreview()
{
    applyProgramText();
    try {
        // The report gets a clone, so rendering works on a template of its own and t_ stays with
        // the designer.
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
