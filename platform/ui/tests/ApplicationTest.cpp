// The event-dispatch guard of the application object: its own executable, since it needs
// a ui::Application rather than the plain QApplication of the other widget tests.
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/testing/MessageScript.h"

#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// the application object of the test run, made before the first test
class AnwendungsUmgebung : public ::testing::Environment
{
public:
    void SetUp() override { app_ = std::make_unique<ui::Application>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "application";
    char* argv_[2] = { name_, nullptr };
    std::unique_ptr<ui::Application> app_;
};

[[maybe_unused]] ::testing::Environment* const umgebung = ::testing::AddGlobalTestEnvironment(new AnwendungsUmgebung);

void klicken(QWidget* w)
{
    const QPointF mitte = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(mitte);
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonPress, mitte, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, mitte, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace

// An error thrown by a button of a modal dialog is logged and shown; the dialog stays open
// and its buttons go on working, and the program's own event loop goes on too.
TEST(Application, AnErrorOfAnEventHandlerIsLoggedAndShownAndTheDialogStaysOpen)
{
    std::vector<QString> geloggt;
    const auto vorher = ui::setExceptionLogger([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            geloggt.push_back(QString::fromUtf8(x.what()));
        }
    });
    QCoreApplication::setApplicationName(QStringLiteral("Velmaro Business Software"));
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Der Name ist zu lang"), ui::Ok);
    meldungen.expect(QStringLiteral("unbekannter Fehler"), ui::Ok);

    QDialog dialog;
    auto* fehler = new QPushButton(QStringLiteral("Fehler"), &dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->move(0, 40);
    QObject::connect(fehler, &QPushButton::clicked, [] { throw std::runtime_error("Der Name ist zu lang"); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    bool nochOffen = false;
    QTimer::singleShot(0, &dialog, [&] {
        klicken(fehler);
        QTimer::singleShot(50, &dialog, [&] {
            nochOffen = dialog.isVisible();
            klicken(ok);
        });
    });
    EXPECT_EQ(ui::execModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(nochOffen);

    // outside any dialog: a timer whose handler throws something that is no std::exception
    bool weiter = false;
    QTimer::singleShot(0, [] { throw 42; });
    QTimer::singleShot(20, [&] {
        weiter = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(weiter);

    ASSERT_EQ(meldungen.shown().size(), 2);
    EXPECT_EQ(meldungen.shown()[0].icon, ui::Icon::Error);
    EXPECT_EQ(meldungen.shown()[0].caption, QStringLiteral("Velmaro Business Software"));
    EXPECT_EQ(meldungen.shown()[0].text, QStringLiteral("Der Name ist zu lang"));
    ASSERT_EQ(geloggt.size(), 1u);
    EXPECT_EQ(geloggt[0], QStringLiteral("Der Name ist zu lang"));
    ui::setExceptionLogger(vorher);
}

TEST(Application, PasswordFieldsShowAStarForEachCharacter)
{
    QLineEdit kennwort;
    kennwort.setEchoMode(QLineEdit::Password);
    kennwort.setText(QStringLiteral("Geheim"));
    EXPECT_EQ(kennwort.displayText(), QStringLiteral("******"));
    if (qEnvironmentVariableIsSet("VELMARO_GRAB_DIR")) {
        kennwort.resize(160, 24);
        kennwort.grab().save(qEnvironmentVariable("VELMARO_GRAB_DIR") + QStringLiteral("/PasswordField.png"));
    }
}

// The application object puts the screen behind the seam, which needs no window system
// itself: a message nobody scripted appears as the program's box, and the wait cursor as
// the hourglass over the program's windows.
TEST(Application, MessagesAndTheWaitCursorReachTheScreen)
{
    QString titel, text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        titel = box->windowTitle();
        text = box->text();
        if (qEnvironmentVariableIsSet("VELMARO_TEST_OUTPUT")) {
            const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
            QDir().mkpath(ordner);
            box->grab().save(ordner + QStringLiteral("/ApplicationMessageBox.png"));
        }
        klicken(box->findChild<QPushButton*>(QStringLiteral("Button6"))); // "Ja"
    });
    EXPECT_EQ(ui::showMessage({ ui::Icon::Question, QStringLiteral("Frage..."), QStringLiteral("Änderungen speichern?"),
                  ui::buttons(ui::Yes, ui::No) }),
        ui::Yes);
    EXPECT_EQ(titel, QStringLiteral("Frage..."));
    EXPECT_EQ(text, QStringLiteral("Änderungen speichern?"));

    {
        const ui::WaitCursor warten;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
