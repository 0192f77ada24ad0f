/*
 * Composes an xdg-email call from a message draft and turns the result into a status, and
 * separately starts the dialling of a telephone number. mailUebergeben looks up the program, gives
 * it the list built by mailArgumente and reads its exit status and output. nummerWaehlen either
 * runs a configured command or sends the result of telAdresse through openUrl. No state is kept
 * between calls.
 */
#include "platform/desktop/MailHandOver.h"

#include "platform/desktop/OpenWith.h"
#include "platform/winsys/Process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace desktop {

namespace {

// the exit status of xdg-email when it finds no way to open a mail program
constexpr int kXdgKeinWerkzeug = 3;

} // namespace

QStringList mailArgumente(const MailEntwurf& e)
{
    QStringList a { QStringLiteral("--utf8") };
    if (!e.betreff.isEmpty())
        a << QStringLiteral("--subject") << e.betreff;
    if (!e.text.isEmpty())
        a << QStringLiteral("--body") << e.text;
    // Repeats the option for each address, so two entries in `an` give two --to pairs. A blank
    // entry is dropped together with its option, otherwise the option would swallow the next
    // argument.
    auto adressen = [&a](const QString& option, const QStringList& liste) {
        for (const QString& adresse : liste)
            if (!adresse.trimmed().isEmpty())
                a << option << adresse.trimmed();
    };
    adressen(QStringLiteral("--to"), e.an);
    adressen(QStringLiteral("--cc"), e.kopie);
    adressen(QStringLiteral("--bcc"), e.blindkopie);
    for (const QString& datei : e.anhaenge)
        a << QStringLiteral("--attach") << QFileInfo(datei).absoluteFilePath();
    return a;
}

MailErgebnis mailUebergeben(const MailEntwurf& entwurf, std::chrono::milliseconds frist)
{
    MailErgebnis r;
    const QString programm = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (programm.isEmpty()) {
        r.status = MailStatus::KeinProgramm;
        r.fehler = QStringLiteral("xdg-email fehlt");
        return r;
    }
    // On the heap because the process may outlive this call; the paths that end here delete it
    // themselves.
    auto* p = new QProcess;
    p->setProgram(programm);
    p->setArguments(mailArgumente(entwurf));
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setStandardInputFile(QProcess::nullDevice());
    // the mail program stays open with the message: it must not hold our open files
    p->setChildProcessModifier(winsys::closeInheritedDescriptorsOnExec);
    p->start();
    if (!p->waitForStarted()) {
        r.status = MailStatus::KeinProgramm;
        r.fehler = p->errorString();
        delete p;
        return r;
    }
    // After a timeout nothing more is read or waited for. The deferred deletion needs a running
    // event loop in this thread.
    if (!p->waitForFinished(static_cast<int>(frist.count()))) {
        // the mail program runs in the foreground with the message open: it stays open and
        // the process object goes when it ends
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        r.status = MailStatus::Uebergeben;
        return r;
    }
    const QString ausgabe = QString::fromLocal8Bit(p->readAll()).trimmed();
    if (p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0)
        r.status = MailStatus::Uebergeben;
    else {
        // The exit code counts only after a normal exit: 3 gives KeinProgramm, while 1 or a crash
        // gives Fehlgeschlagen.
        r.status = p->exitStatus() == QProcess::NormalExit && p->exitCode() == kXdgKeinWerkzeug
            ? MailStatus::KeinProgramm
            : MailStatus::Fehlgeschlagen;
        r.fehler = ausgabe.isEmpty() ? QStringLiteral("xdg-email endete mit %1").arg(p->exitCode()) : ausgabe;
    }
    delete p;
    return r;
}

// Letters and blanks are dropped, and a "+" counts only before anything else was kept: "+1 (23)
// 4-5" becomes "tel:+1(23)4-5". Separators alone, as in "(-)", give an empty string.
QString telAdresse(const QString& nummer)
{
    QString n;
    bool ziffer = false;
    for (const QChar c : nummer.trimmed()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            n += c;
            ziffer = true;
        } else if (c == QLatin1Char('+') && n.isEmpty()) {
            n += c;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('(') || c == QLatin1Char(')')) {
            n += c;
        }
    }
    return ziffer ? QStringLiteral("tel:") + n : QString();
}

bool nummerWaehlen(const QString& nummer, const QString& waehlBefehl)
{
    if (waehlBefehl.trimmed().isEmpty()) {
        const QString url = telAdresse(nummer);
        return !url.isEmpty() && openUrl(url);
    }
    std::vector<std::string> argv = winsys::splitCommandLine(waehlBefehl.toStdString());
    if (argv.empty())
        return false;
    const QString gefunden = QStandardPaths::findExecutable(QString::fromStdString(argv[0]));
    if (gefunden.isEmpty())
        return false;
    // The first word is replaced by the full path found for it, the other words stay, and the
    // number goes last as it was passed in, without the filtering of telAdresse.
    argv[0] = QFile::encodeName(gefunden).toStdString();
    argv.push_back(nummer.toStdString());
    return winsys::spawnDetached(argv) > 0;
}

} // namespace desktop
