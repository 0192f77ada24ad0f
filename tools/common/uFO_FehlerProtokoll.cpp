/*
 * Shows the lines of a run log in a fixed-size modal window and writes them to a file. Both ways
 * of saving, the window's button and Speichern, take the file name from HoleDateiName and end in
 * SchreibeDatei. The window keeps no list of its own: setLines fills the text field, and lines
 * reads it back when the log is saved.
 */
#include "tools/common/uFO_FehlerProtokoll.h"

#include "platform/rtl/FileReplace.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tools {

TFormFehlerProtokoll::TFormFehlerProtokoll(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormFehlerProtokoll"));
    setWindowTitle(QStringLiteral("Fehlerprotokoll"));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    RzMemo1 = new QPlainTextEdit(this);
    RzMemo1->setObjectName(QStringLiteral("RzMemo1"));
    RzMemo1->setReadOnly(true);
    // Long log lines stay whole and are scrolled sideways.
    RzMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RzMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RzMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RzMemo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(RzMemo1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    RzButton2 = new QPushButton(QStringLiteral("Speichern..."), this);
    RzButton2->setObjectName(QStringLiteral("RzButton2"));
    RzButton1 = new QPushButton(QStringLiteral("Schließen"), this);
    RzButton1->setObjectName(QStringLiteral("RzButton1"));
    buttons->addWidget(RzButton2);
    buttons->addWidget(RzButton1);
    layout->addLayout(buttons);

    // Closing ends with Rejected; Accepted is returned only after the log was written.
    connect(RzButton1, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(RzButton2, &QPushButton::clicked, this, &TFormFehlerProtokoll::RzButton2Click);
    setFixedSize(560, 420);
}

QString TFormFehlerProtokoll::HoleDateiName(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Each part after the year is padded to two digits, so the names sort by time: month 3 gives
    // "03", and a log of March stands before one of November ("11").
    return QString::asprintf(
        "qvb%d%.2d%.2d-%.2d%.2d%.2d.log", d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

void TFormFehlerProtokoll::setLines(const QStringList& lines)
{
    RzMemo1->setPlainText(lines.join(u'\n'));
}

QStringList TFormFehlerProtokoll::lines() const
{
    // Splitting an empty text gives one empty line, so an empty list set before comes back with
    // one element.
    return RzMemo1->toPlainText().split(u'\n');
}

void TFormFehlerProtokoll::RzButton2Click()
{
    const QString folder = rtl::programFolder() + QStringLiteral("Logs");
    // Created before the question, so that the file dialog has an existing folder to open.
    QDir().mkpath(folder);
    ui::FileRequest request;
    request.folder = folder;
    request.fileName = HoleDateiName();
    request.defaultSuffix = QStringLiteral("LOG");
    request.filters = { QStringLiteral("Parvelin LOG-Dateien (*.log *.LOG)") };
    request.parent = this;
    const QString file = ui::saveFileName(request);
    // No name means the question was cancelled; the log window stays open.
    if (file.isEmpty())
        return;
    // When writing fails the window stays open too, so the user can try another place.
    if (uFO_FehlerProtokoll::SchreibeDatei(lines(), file))
        done(QDialog::Accepted);
}

namespace uFO_FehlerProtokoll {

bool SchreibeDatei(const QStringList& lines, const QString& file)
{
    QByteArray text;
    // The last line ends in a line break as well; an empty list gives an empty file.
    for (const QString& l : lines)
        text += l.toUtf8() + '\n';
    return rtl::replaceFileContent(file, text);
}

void Anzeigen(const QStringList& lines)
{
    TFormFehlerProtokoll form;
    form.setLines(lines);
    ui::execModal(form);
}

bool Speichern(const QStringList& lines, const QString& folder, const QDateTime& when)
{
    QString f = folder;
    // An empty folder adds no "/", which would point to the root. The bare file name then refers
    // to the current directory.
    if (!f.isEmpty() && !f.endsWith(u'/'))
        f += u'/';
    if (!f.isEmpty())
        QDir().mkpath(f);
    return SchreibeDatei(lines, f + TFormFehlerProtokoll::HoleDateiName(when));
}

} // namespace uFO_FehlerProtokoll
} // namespace tools
