// Temporary output folders per user and the hand-over of messages to a stand-in mail program
// (named by MAILER) through the real xdg-email.
#include "velmaro/output/tests/KommTestHilfen.h"
#include "velmaro/output/uUN_MAPISendMail.h"

#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace output;
using komm_test::Umgebung;

// marks a file immutable (no one can delete it, root neither); false where the file system
// or the test's rights do not allow it
bool unloeschbar(const QString& pfad, bool an)
{
    // Reading rights are enough to change the flags. Opening for writing would fail on a file that
    // is already immutable, and the flag could then not be taken off again.
    const int fd = ::open(QFile::encodeName(pfad).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The current flags are read first and one bit is changed, so the other attributes of the file
    // survive.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = an ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Permission bits without the file type: 040700 becomes 0700. A missing path gives 0, which fails
// a comparison with 0700.
unsigned modus(const QString& pfad)
{
    // The word struct is needed because a function of the same name exists. The empty braces set
    // all fields to zero.
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(pfad).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Gives each test a runtime directory of its own, so numbering starts without folders and the real
// ones of the user are not touched. The mode 0700 is what the XDG rules ask of such a directory.
class TempOrdner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::chmod(laufzeit.str().c_str(), 0700);
        xdg = std::make_unique<Umgebung>("XDG_RUNTIME_DIR", laufzeit.str());
    }
    // Put together here and not asked of the code under test, so that its answer can be compared
    // with it.
    QString basis() const { return QString::fromStdString(laufzeit.str()) + QStringLiteral("/velmaro"); }

    testing_support::TempDir laufzeit;
    // Declared after the directory and so destroyed before it: the variable has its old value
    // again when the directory is removed.
    std::unique_ptr<Umgebung> xdg;
};

// Follows folder 001 through its life: created, emptied and reused, held by a file that cannot be
// deleted, and removed at last. A folder of another user stands beside it where the test may make
// one.
TEST_F(TempOrdner, NummernUndRechte)
{
    // none yet: the first, only its owner may enter it
    const QString erster = CreateTempDir();
    EXPECT_EQ(erster, basis() + QStringLiteral("/RTemp001"));
    EXPECT_EQ(modus(erster), 0700u);
    EXPECT_EQ(modus(basis()), 0700u);
    // the next creation removes it with its content and takes its number again
    QDir(erster).mkpath(QStringLiteral("unter/ordner"));
    QFile f(erster + QStringLiteral("/unter/ordner/a.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A read-only file must not keep the folder alive. Under POSIX the rights of the directory
    // decide about deletion, not those of the file.
    QFile::setPermissions(f.fileName(), QFile::ReadOwner);
    EXPECT_EQ(CreateTempDir(), erster);
    // Hidden and System are included so that dot files and broken links count as leftovers too.
    EXPECT_TRUE(QDir(erster).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    // a folder of another user in the same place stays as it is
    const bool root = ::geteuid() == 0;
    const QString fremd = basis() + QStringLiteral("/RTemp050");
    // Only root can give a folder to another user. Otherwise it is not created, and the checks
    // below expect it to be absent.
    if (root) {
        ASSERT_TRUE(QDir().mkdir(fremd));
        ASSERT_EQ(::chown(QFile::encodeName(fremd).constData(), 65534, 65534), 0);
    }
    // a file in 001 that cannot be deleted keeps 001: the new folder is 002
    const QString fest = erster + QStringLiteral("/offen.pdf");
    QFile g(fest);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    const bool festGesetzt = unloeschbar(fest, true);
    // The second way to block deletion is a folder without write permission. It does not work for
    // root, whom permission bits do not stop, so root without the flag skips the next check.
    if (!festGesetzt && !root)
        ::chmod(QFile::encodeName(erster).constData(), 0500);
    if (festGesetzt || !root) {
        EXPECT_EQ(CreateTempDir(), basis() + QStringLiteral("/RTemp002"));
        EXPECT_TRUE(QFile::exists(fest));
    }
    // Both locks must be off before DeleteTempDir runs, or 001 and the directory of the test would
    // be left behind.
    unloeschbar(fest, false);
    ::chmod(QFile::encodeName(erster).constData(), 0700);
    EXPECT_EQ(QFileInfo(fremd).isDir(), root);
    // Clears 001 as well, which an earlier creation had to leave standing, but not the folder of
    // the other user.
    DeleteTempDir();
    EXPECT_FALSE(QFileInfo::exists(erster));
    EXPECT_EQ(QFileInfo::exists(fremd), root);
    // Skipped at the very end, so the other checks have run by then. This marks that the step to
    // 002 could not be tried.
    if (!festGesetzt && root) {
        GTEST_SKIP() << "no file can be made undeletable here";
    }
}

// Whether a folder may be removed depends on the process id in the ".prozess" file beside it. One
// folder gets a living owner and one a dead owner, and both creation and deletion have to respect
// the difference.
TEST_F(TempOrdner, OrdnerEinesAnderenLaufendenProgrammsBleiben)
{
    // a folder of a program of this user that still runs (the one that started this test), one
    // of a program that has ended, each with a file waiting for the mail program
    QProcess vorbei;
    vorbei.start(QStringLiteral("true"));
    ASSERT_TRUE(vorbei.waitForStarted());
    // The id has to be read before the wait, since QProcess reports 0 once the program has
    // finished. After the wait the process is gone and its number stands for no running program.
    const qint64 totePid = vorbei.processId();
    ASSERT_TRUE(vorbei.waitForFinished());
    // mkdir below creates one level only, so the base folder has to exist after this call.
    const QString b = TempOrdnerBasis();
    ASSERT_EQ(b, basis());
    // Builds a folder as another program would leave it: RTemp010 with an attachment inside, and
    // RTemp010.prozess next to it with the id in decimal digits.
    const auto anlegen = [&](const char* name, qint64 pid) {
        const QString o = b + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(QDir().mkdir(o));
        QFile besitzer(o + QStringLiteral(".prozess"));
        EXPECT_TRUE(besitzer.open(QIODevice::WriteOnly));
        besitzer.write(QByteArray::number(pid));
        QFile anhang(o + QStringLiteral("/Rechnung.pdf"));
        EXPECT_TRUE(anhang.open(QIODevice::WriteOnly));
        return o;
    };
    // The parent process keeps running while the test does, so its id is sure to be a living one.
    const QString laufend = anlegen("RTemp010", ::getppid());
    const QString beendet = anlegen("RTemp011", totePid);

    const QString eigener = CreateTempDir();
    // The lowest free number is taken, not the one after the highest: 010 is in use, yet the new
    // folder is 001.
    EXPECT_EQ(eigener, basis() + QStringLiteral("/RTemp001"));
    EXPECT_TRUE(QFile::exists(laufend + QStringLiteral("/Rechnung.pdf")));
    EXPECT_FALSE(QFileInfo::exists(beendet));
    // The claim has to go with its folder, or the name would stay taken.
    EXPECT_FALSE(QFileInfo::exists(beendet + QStringLiteral(".prozess")));
    // this program's own folders go, the running one's stays
    EXPECT_EQ(CreateTempDir(), eigener);
    DeleteTempDir();
    EXPECT_FALSE(QFileInfo::exists(eigener));
    EXPECT_TRUE(QFile::exists(laufend + QStringLiteral("/Rechnung.pdf")));
}

// Another program has claimed the first name and is about to make its folder: the name stays its
// own. The claim of an ended program that made no folder is cleared away.
TEST_F(TempOrdner, EinNameDenEinLaufendesProgrammBeanspruchtBleibtIhm)
{
    QProcess vorbei;
    vorbei.start(QStringLiteral("true"));
    ASSERT_TRUE(vorbei.waitForStarted());
    const qint64 totePid = vorbei.processId();
    ASSERT_TRUE(vorbei.waitForFinished());
    const QString b = TempOrdnerBasis();
    ASSERT_EQ(b, basis());
    // Writes the claim without a folder, the state between the two steps of a creation.
    const auto beanspruchen = [&](const char* name, qint64 pid) {
        QFile besitzer(b + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".prozess"));
        EXPECT_TRUE(besitzer.open(QIODevice::WriteOnly));
        besitzer.write(QByteArray::number(pid));
        return besitzer.fileName();
    };
    const QString laufend = beanspruchen("RTemp001", ::getppid());
    const QString beendet = beanspruchen("RTemp002", totePid);

    const QString eigener = CreateTempDir();
    // 001 is passed over although no such folder exists, because its claim belongs to a living
    // process. The claim on 002 is stale, so that name can be taken.
    EXPECT_EQ(eigener, basis() + QStringLiteral("/RTemp002"));
    EXPECT_FALSE(QFileInfo::exists(basis() + QStringLiteral("/RTemp001")));
    QFile f(laufend);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The content is compared too: a claim overwritten with this program's id would still exist as
    // a file.
    EXPECT_EQ(f.readAll(), QByteArray::number(::getppid()));
    QFile g(beendet);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray::number(static_cast<qint64>(::getpid()))) << "the new folder's own claim";
    DeleteTempDir();
    EXPECT_FALSE(QFileInfo::exists(eigener));
    // Deleting a folder also gives up the claim on its name, but just for this program's own.
    EXPECT_FALSE(QFileInfo::exists(beendet));
    EXPECT_TRUE(QFileInfo::exists(laufend));
}

TEST_F(TempOrdner, DateienNachMaske)
{
    const QString o = CreateTempDir() + QLatin1Char('/');
    // One plain name, one in capitals, one that does not fit the mask and one hidden file. "*.pdf"
    // has to match all but the text file.
    for (const char* n : { "a.pdf", "B.PDF", "c.txt", ".versteckt.pdf" }) {
        QFile f(o + QString::fromLatin1(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // a link to a folder outside is removed, its target kept
    testing_support::TempDir aussen;
    // If deletion followed the link, it would empty the folder behind it. This file would then be
    // missing at the end.
    aussen.writeFile("bleibt.pdf", "x");
    QFile::link(QString::fromStdString(aussen.str()), o + QStringLiteral("link"));
    EXPECT_TRUE(DeleteFiles(o, QStringLiteral("*.pdf"), false));
    EXPECT_EQ(QDir(o).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList({ "c.txt", "link" }));
    EXPECT_TRUE(DeleteFiles(o, QStringLiteral("*"), true));
    EXPECT_TRUE(QDir(o).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString((aussen / "bleibt.pdf").string())));
    // A folder that does not exist gives false, while the two calls above succeeded.
    EXPECT_FALSE(DeleteFiles(o + QStringLiteral("fehlt/"), QStringLiteral("*"), true));
}

// The codes 1 to 26 have a text of their own except 7. That one, 0, negative numbers and those
// above 26 get the fallback text with the number in it.
TEST(MAPIErrorDescriptionTest, TextTabelle)
{
    const std::pair<int, const char*> faelle[] = { { 1, "User cancelled request" }, { 2, "General MAPI failure" },
        { 3, "Logon failure" }, { 4, "Disk full" }, { 5, "Insufficient memory" }, { 6, "Access denied" },
        { 7, "Unknown Error Code: 7" }, { 8, "Too many sessions" }, { 9, "Too many files open" },
        { 10, "Too many recipients" }, { 11, "Attachment not found" }, { 12, "Failed to open attachment" },
        { 13, "Failed to write attachment" }, { 14, "Unknown recipient" }, { 15, "Invalid recipient type" },
        { 16, "No messages" }, { 17, "Invalid message" }, { 18, "Text too large." }, { 19, "Invalid session" },
        { 20, "Type not supported" }, { 21, "Ambiguous recipient" }, { 22, "Message in use" },
        { 23, "Network failure" }, { 24, "Invalid edit fields" }, { 25, "Invalid recipients" }, { 26, "Not supported" },
        { 0, "Unknown Error Code: 0" }, { 27, "Unknown Error Code: 27" }, { 99, "Unknown Error Code: 99" },
        { -1, "Unknown Error Code: -1" } };
    for (const auto& [code, text] : faelle)
        EXPECT_EQ(MAPIErrorDescription(code), QString::fromLatin1(text)) << code;
}

// A message passes from the code under test through xdg-email to the program named by MAILER,
// which writes its arguments to a file. The tests then take the mailto URL from that file apart
// again. The temporary folders come from the base fixture.
class MailUebergabe : public TempOrdner
{
protected:
    void SetUp() override
    {
        TempOrdner::SetUp();
        protokoll = QString::fromStdString((programme / "mail-args.txt").string());
        mailer = std::make_unique<Umgebung>(
            "MAILER", komm_test::mitschreiber(programme, "mailer", protokoll).toStdString());
    }

    // a one-page PDF in the temporary folder
    static QString pdf(const QString& ordner, const QString& name)
    {
        const QString pfad = ordner + QLatin1Char('/') + name;
        QPdfWriter w(pfad);
        // Set before painting begins, since a later change would not affect the first page.
        w.setPageSize(QPageSize(QPageSize::A4));
        // Declared after the writer and so destroyed first, which ends the drawing. The PDF is
        // complete when the function returns.
        QPainter p(&w);
        p.drawText(200, 400, QStringLiteral("Rechnung Nr.4711"));
        return pfad;
    }

    // the query of the one mailto URL the stand-in received
    QUrlQuery empfangen() const
    {
        const QStringList zeilen = komm_test::lesen(protokoll).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(zeilen.size(), 1) << zeilen.join(u'|').toStdString();
        // value(0) gives an empty string if nothing was written. The check of the scheme then
        // fails instead of the test crashing.
        const QUrl url(zeilen.value(0));
        EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
        return QUrlQuery(url);
    }

    testing_support::TempDir programme;
    QString protokoll;
    std::unique_ptr<Umgebung> mailer;
};

TEST_F(MailUebergabe, RechnungMitEinemVorhandenenAnhang)
{
    const QString ordner = CreateTempDir();
    const QString rechnung = pdf(ordner, QStringLiteral("Rechnung 4711.pdf"));
    const QString weg = pdf(ordner, QStringLiteral("AGB.pdf"));
    // The path stays in the list of attachments although its file is gone. The message must go out
    // with the other one.
    QFile::remove(weg);
    ui::test::MessageScript keineMeldung;
    EXPECT_EQ(SendMailMAPI(QStringLiteral("Rechnung Nr.4711"), QStringLiteral("Guten Tag,\nanbei die Rechnung."),
                  QStringLiteral("Firma"), 0, QStringLiteral("Kunde"), QStringLiteral("kunde@example.com"),
                  { rechnung, weg }, true),
        1);
    const QString roh = komm_test::lesen(protokoll);
    QFile::remove(QString::fromStdString(testing_support::TestOutputFile("output", "mail-args.txt")));
    QFile::copy(protokoll, QString::fromStdString(testing_support::TestOutputFile("output", "mail-args.txt")));
    // Checked in the raw text, because decoding would hide how the blank was written.
    EXPECT_TRUE(roh.contains(QLatin1String("subject=Rechnung%20Nr.4711"))) << roh.toStdString();
    EXPECT_EQ(roh.count(QLatin1String("attach=")), 1) << roh.toStdString();
    const QUrlQuery q = empfangen();
    EXPECT_EQ(q.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), QStringLiteral("kunde@example.com"));
    const QString anhang = q.queryItemValue(QStringLiteral("attach"), QUrl::FullyDecoded);
    // Without a display name the file is passed under its own path, not as a copy.
    EXPECT_EQ(anhang, rechnung);

    // the attachment is a PDF an outside reader opens
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), { anhang });
    ASSERT_TRUE(pdfinfo.waitForFinished());
    EXPECT_EQ(pdfinfo.exitCode(), 0) << pdfinfo.readAllStandardError().toStdString();
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // The word boundary keeps a count such as 12 from passing as 1.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << info.toStdString();
}

TEST_F(MailUebergabe, EmpfaengerArtenUndAnzeigeNamen)
{
    const QString ordner = CreateTempDir();
    const QString a = pdf(ordner, QStringLiteral("a.pdf"));
    const QString b = pdf(ordner, QStringLiteral("b.pdf"));
    const QString c = pdf(ordner, QStringLiteral("c.pdf"));
    TMAPIMail m;
    m.Subject = QStringLiteral("Angebot");
    m.SetRecipients({ QStringLiteral("kunde@example.com"), QStringLiteral("cc:x@y.de"), QStringLiteral("Bcc:z@y.de") });
    m.SetAttachments({ a, b, c });
    // Names belong to attachments by position. One name for three files leaves b and c under their
    // own paths.
    m.SetAttachmentNames({ QStringLiteral("Angebot 12/3.pdf") });
    EXPECT_TRUE(m.ShowDialog);
    EXPECT_TRUE(m.Send());
    EXPECT_EQ(m.LastError, 0);
    const QUrlQuery q = empfangen();
    EXPECT_EQ(q.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), QStringLiteral("kunde@example.com"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("cc"), QUrl::FullyDecoded), QStringLiteral("x@y.de"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("bcc"), QUrl::FullyDecoded), QStringLiteral("z@y.de"));
    const QStringList anhaenge = q.allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded);
    ASSERT_EQ(anhaenge.size(), 3);
    // the display name travels as the name of a copy, which a later creation must not take
    EXPECT_EQ(QFileInfo(anhaenge[0]).fileName(), QStringLiteral("Angebot 12_3.pdf"));
    EXPECT_NE(QFileInfo(anhaenge[0]).absolutePath(), ordner);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(anhaenge.mid(1), QStringList({ b, c }));
}

TEST_F(MailUebergabe, ZweiAnhaengeUnterEinemNamen)
{
    const QString ordner = CreateTempDir();
    const QString a = pdf(ordner, QStringLiteral("a.pdf"));
    QFile b(ordner + QStringLiteral("/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("zweiter");
    // Closed before sending, as the text might otherwise still sit in the buffer and be missing
    // from the copy.
    b.close();
    // Success is 0 here, an error code as in the table above, whereas SendMailMAPI reports success
    // with 1.
    EXPECT_EQ(SendEMailByMAPI({}, {}, QStringLiteral("Belege"), {}, { QStringLiteral("a@b.de") }, { a, b.fileName() },
                  { QStringLiteral("Beleg"), QStringLiteral("Beleg") }, true, false, false, 0),
        0);
    const QStringList anhaenge = empfangen().allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded);
    ASSERT_EQ(anhaenge.size(), 2);
    EXPECT_NE(anhaenge[0], anhaenge[1]);
    // The second copy gets the wanted name as well, yet must not replace the first, so the paths
    // have to differ elsewhere.
    EXPECT_EQ(QFileInfo(anhaenge[1]).fileName(), QStringLiteral("Beleg"));
    // The content proves that the second path leads to the text file and not to the PDF.
    EXPECT_EQ(komm_test::lesen(anhaenge[1]), QStringLiteral("zweiter"));
}

TEST_F(MailUebergabe, OhneMailProgrammOderBeiFehler)
{
    {
        // With this search path xdg-email cannot be found, although MAILER still names a working
        // program. The block ends the change, because the second half needs xdg-email again.
        Umgebung pfad("PATH", programme.str());
        ui::test::MessageScript s;
        s.expect(kKeinMailProgramm, ui::Ok);
        EXPECT_EQ(SendMailMAPI(QStringLiteral("Rechnung"), QString(), QString(), 0, QString(),
                      QStringLiteral("kunde@example.com"), {}, true),
            -1);
        ASSERT_EQ(s.shown().size(), 1);
        EXPECT_EQ(s.shown().front().caption, QStringLiteral("Email..."));
        // The last argument is false here: the result is the same -1, but the script expects no
        // second message.
        EXPECT_EQ(
            SendMailMAPI(QStringLiteral("Rechnung"), QString(), QString(), 0, QString(), QString(), {}, false), -1);
        TMAPIMail m;
        EXPECT_FALSE(m.Send());
        // The missing program shows up as code 3, the one with the text "Logon failure" in the
        // table above.
        EXPECT_EQ(m.LastError, 3);
    }
    Umgebung kaputt("MAILER", komm_test::mitschreiber(programme, "kaputt", protokoll, 1).toStdString());
    ui::test::MessageScript s;
    s.expect(QStringLiteral("Es ist ein Fehler beim Versand der Email aufgetreten."), ui::Ok);
    EXPECT_EQ(SendMailMAPI(QStringLiteral("Rechnung"), QString(), QString(), 0, QString(),
                  QStringLiteral("kunde@example.com"), {}, true),
        -1);
    EXPECT_EQ(s.shown().value(0).caption, QStringLiteral("Email-Fehler..."));
    // A mail program that fails gives 2, the general failure, unlike the 3 for a missing one. The
    // code is returned as it is, where SendMailMAPI turns it into -1.
    EXPECT_EQ(SendEMailByMAPI({}, {}, {}, {}, { QStringLiteral("a@b.de") }, {}, {}, true, false, false, 0), 2);
}

} // namespace
