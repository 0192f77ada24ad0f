#pragma once
// The banking engine: takes one request document ("ZR_REQUEST") and answers one response
// document ("ZR_RESPONSE"), both as text. The call is synchronous; the engine shows its own
// PIN and TAN prompts. Two engines stand behind this interface: CannedEngine answers from
// fixtures (for everything above the engine), AqBankingEngine talks to the bank.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace banking {

// The engine could not run at all (no library, no settings folder). Callers catch it and
// report it in their own words; a bank's refusal is an answer, not an error.
class EngineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Engine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Engine() override = default;

    // Runs one request; throws EngineError.
    virtual QString execute(const QString& request) = 0;

signals:
    // a progress or log line for the user (PIN and TAN never appear in it)
    void progress(const QString& line);
};

// Answers every request with the next queued fixture and records the requests.
class CannedEngine : public Engine
{
    Q_OBJECT
public:
    using Engine::Engine;

    // queues an answer; `progressLines` are reported before it is returned
    void addAnswer(const QString& response, const QStringList& progressLines = {});
    // the next execute() throws this text as an EngineError
    void addFailure(const QString& error);

    QString execute(const QString& request) override;

    const QStringList& requests() const { return requests_; }
    qsizetype pending() const { return answers_.size(); }

private:
    struct Answer
    {
        QString response;
        QStringList progressLines;
        bool failure = false;
    };
    QList<Answer> answers_;
    QStringList requests_;
};

} // namespace banking
