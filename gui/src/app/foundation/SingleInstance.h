#pragma once
// One normal instance per user, and the lock of exclusive operations.
//
// The runtime folder (HALVARD_RUNTIME_DIR, else /run/halvard) holds:
// - instance.lock: held (flock) by the first normal instance for its whole life;
// - halvard-<uid>: the local socket on which the first instance listens; a later normal
//   start connects, asks it to come to the front and ends;
// - exclusive.lock: held only while an exclusive operation (create, restore) runs; the
//   mount and unmount modes test it and refuse to start while it is taken.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;

namespace gui {

class CSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit CSingleInstance(QString runtimeFolder = RuntimeFolder(), QObject* parent = nullptr);
    ~CSingleInstance() override;

    // HALVARD_RUNTIME_DIR, else /run/halvard (for root; another user's own runtime folder)
    static QString RuntimeFolder();
    const QString& folder() const { return folder_; }
    // the socket of the first instance: <runtime>/halvard-<uid>
    QString ServerName() const;

    // Creates the folder (when missing) and opens exclusive.lock; false when either fails.
    bool OpenExclusiveLock();
    // 1 when the exclusive lock could be taken (it is released again at once), else 0
    int TestExclusiveLock() const;
    // take: tries once to take the exclusive lock and answers whether it was taken;
    // release otherwise (always true)
    bool LockExclusive(bool take);
    bool exclusiveHeld() const { return exclusiveHeld_; }

    // 1 for the first instance (it then listens for later starts), 0 when another runs
    // (it has been asked to come to the front, when its window is up)
    int ActivateRunningInstance();
    // the window a later start brings to the front
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    int activations() const { return activations_; }

signals:
    void activated();

private:
    void OnConnection();
    void BringToFront();

    QString folder_;
    int exclusiveFd_ = -1;
    bool exclusiveHeld_ = false;
    int instanceFd_ = -1;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> mainWindow_;
    int activations_ = 0;
};

} // namespace gui
