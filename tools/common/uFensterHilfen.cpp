/*
 * Builds the window layout that both tools share and connects a run's progress reports to its two
 * bars. BaueFenster creates the controls and returns pointers to them; BalkenAnzeige wraps the
 * bars and labels into the callbacks a run calls. Byte counts can exceed the int range of a
 * QProgressBar, so BalkenBereich stores a divisor on the bar itself and BalkenPosition applies it
 * to each later position. For that reason the range has to be set before positions are reported.
 */
#include "tools/common/uFensterHilfen.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

namespace tools {

namespace {

// Name of the dynamic property that carries a bar's divisor from BalkenBereich to BalkenPosition.
const char* const kScale = "velmaroScale";

double scaleOf(const QProgressBar* bar)
{
    const QVariant v = bar->property(kScale);
    // A bar whose range was never set through BalkenBereich counts one to one.
    return v.isValid() ? v.toDouble() : 1.0;
}

} // namespace

QPixmap Kopfbild(const TToolsCommon& tools, const QString& title)
{
    if (!tools.headerPicture.isEmpty()) {
        QPixmap picture(tools.headerPicture);
        // Stretched to 385 x 49 whatever its proportions, to fill the header label exactly. A
        // picture that cannot be loaded falls through to the drawn banner.
        if (!picture.isNull())
            return picture.scaled(KopfbildBreite, KopfbildHoehe, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap banner(KopfbildBreite, KopfbildHoehe);
    QPainter p(&banner);
    QLinearGradient g(0, 0, KopfbildBreite, 0);
    g.setColorAt(0, QColor(0x1f, 0x3c, 0x6e));
    g.setColorAt(1, QColor(0x6f, 0x9a, 0xd0));
    p.fillRect(banner.rect(), g);
    QFont f = p.font();
    f.setPointSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(banner.rect().adjusted(14, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
    return banner;
}

QProgressBar* NeuerBalken(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFixedHeight(16);
    return bar;
}

void BalkenBereich(QProgressBar* bar, qint64 maximum)
{
    // A maximum of 4294967294 is twice INT_MAX, which gives a scale of 2.0 and a bar from 0 to
    // 2147483647. Up to INT_MAX the scale is 1.0. A maximum of 0 or less gives the range 0 to 0,
    // which QProgressBar shows as a busy bar.
    const double scale = maximum > INT_MAX ? double(maximum) / INT_MAX : 1.0;
    bar->setProperty(kScale, scale);
    bar->setRange(0, static_cast<int>(std::max<qint64>(0, maximum) / scale));
    bar->setValue(0);
}

void BalkenPosition(QProgressBar* bar, qint64 position)
{
    // A negative position means one step forward in the bar's own units and stops at the maximum.
    // Other positions are divided by the scale: 3000000000 at scale 2.0 becomes 1500000000. Both
    // are capped, since QProgressBar ignores a value outside its range.
    if (position < 0)
        bar->setValue(std::min(bar->maximum(), bar->value() + 1));
    else
        bar->setValue(std::min<qint64>(bar->maximum(), static_cast<qint64>(position / scaleOf(bar))));
}

TLaufAnzeige BalkenAnzeige(
    QLabel* stepLabel, QProgressBar* step, QLabel* totalLabel, QProgressBar* total, std::function<bool()> cancelled)
{
    // The callbacks hold the plain pointers, so the labels and bars must live as long as the
    // returned display is used.
    TLaufAnzeige a;
    // Handling events here lets the new step text be painted before the work of that step blocks
    // the thread.
    a.teilText = [stepLabel](const QString& t) {
        stepLabel->setText(t);
        QCoreApplication::processEvents();
    };
    a.teilBereich = [step](qint64 m) { BalkenBereich(step, m); };
    a.teilPosition = [step](qint64 p) { BalkenPosition(step, p); };
    a.gesamtBereich = [total](qint64 m) { BalkenBereich(total, m); };
    a.gesamtPosition = [total](qint64 p) { BalkenPosition(total, p); };
    a.gesamtText = [totalLabel](const QString& t) { totalLabel->setText(t); };
    // Waiting events are handled first, so a click on the cancel button that is still queued
    // already counts. Without a cancelled function the answer is false.
    a.abgebrochen = [cancelled = std::move(cancelled)] {
        QCoreApplication::processEvents();
        return cancelled && cancelled();
    };
    return a;
}

void TFensterSteuerung::LaufZuruecksetzen()
{
    // These three are enabled again here; the run is expected to have disabled them.
    btnBackup->setEnabled(true);
    RzEditBackupPath->setEnabled(true);
    RzButton1->setEnabled(true);
    btnCancel->setText(QStringLiteral("Schließen"));
    LabelTotalProgress->setText(QStringLiteral("Gesamtfortschritt"));
    LabelPartProgress->clear();
    // Only the position goes back to 0. The range and the divisor stay as the last run set them
    // until BalkenBereich is called again.
    pbMainPart->setValue(0);
    pbMainTotal->setValue(0);
    // the focus left the start button when it was disabled for the run and went on to
    // "Schließen": Enter would close the window instead of starting the next step
    btnBackup->setFocus();
}

TFensterSteuerung BaueFenster(QDialog& w, const TToolsCommon& tools, const QString& title, const QString& instructions,
    const QString& startText, const std::function<void(QVBoxLayout*)>& middle)
{
    // Every control gets the window w as its parent, which deletes it; the pointers in c are valid
    // only while the window lives.
    TFensterSteuerung c;
    auto* layout = new QVBoxLayout(&w);
    layout->setContentsMargins(0, 0, 0, 10);
    c.ImageHeader = new QLabel(&w);
    c.ImageHeader->setObjectName(QStringLiteral("ImageHeader"));
    c.ImageHeader->setFixedSize(KopfbildBreite, KopfbildHoehe);
    c.ImageHeader->setPixmap(Kopfbild(tools, title));
    auto* kopf = new QHBoxLayout;
    kopf->addWidget(c.ImageHeader);
    kopf->addStretch();
    layout->addLayout(kopf);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 0);
    layout->addLayout(body);
    auto* titel = new QLabel(title, &w);
    QFont f = titel->font();
    f.setBold(true);
    // Relative to the system font: 10 points become 12.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    titel->setFont(f);
    body->addWidget(titel);
    body->addWidget(new QLabel(instructions, &w));
    body->addSpacing(6);

    // the folder of the backup
    body->addWidget(new QLabel(QStringLiteral("Datensicherungspfad:"), &w));
    auto* pfad = new QHBoxLayout;
    c.RzEditBackupPath = new QLineEdit(&w);
    c.RzEditBackupPath->setObjectName(QStringLiteral("RzEditBackupPath"));
    c.RzEditBackupPath->setReadOnly(true);
    c.RzButton1 = new QPushButton(QStringLiteral("..."), &w);
    c.RzButton1->setObjectName(QStringLiteral("RzButton1"));
    c.RzButton1->setFixedWidth(30);
    pfad->addWidget(c.RzEditBackupPath);
    pfad->addWidget(c.RzButton1);
    body->addLayout(pfad);
    // BackupDrive reads the registry under the application name, so LadeGrafiken has to run before
    // the window is built.
    QString folder = tools.BackupDrive();
    if (folder.isEmpty())
        folder = QDir::homePath();
    c.RzEditBackupPath->setText(folder);

    // Called while the layout is still growing, so what it adds lands between the folder row and
    // the progress part.
    if (middle)
        middle(body);

    // progress and buttons
    c.LabelPartProgress = new QLabel(&w);
    c.LabelPartProgress->setObjectName(QStringLiteral("LabelPartProgress"));
    c.pbMainPart = NeuerBalken(&w, "pbMainPart");
    c.LabelTotalProgress = new QLabel(QStringLiteral("Gesamtfortschritt"), &w);
    c.LabelTotalProgress->setObjectName(QStringLiteral("LabelTotalProgress"));
    c.pbMainTotal = NeuerBalken(&w, "pbMainTotal");
    // The stretch takes up spare height and keeps the bars and buttons at the lower edge.
    body->addStretch();
    body->addWidget(c.LabelPartProgress);
    body->addWidget(c.pbMainPart);
    body->addWidget(c.LabelTotalProgress);
    body->addWidget(c.pbMainTotal);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch();
    c.btnBackup = new QPushButton(startText, &w);
    c.btnBackup->setObjectName(QStringLiteral("btnBackup"));
    // Enter presses this button, which is why LaufZuruecksetzen gives it the focus again.
    c.btnBackup->setDefault(true);
    c.btnCancel = new QPushButton(QStringLiteral("Schließen"), &w);
    c.btnCancel->setObjectName(QStringLiteral("btnCancel"));
    knoepfe->addWidget(c.btnBackup);
    knoepfe->addWidget(c.btnCancel);
    body->addLayout(knoepfe);
    return c;
}

} // namespace tools
