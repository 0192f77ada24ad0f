/*
 * Plays back queued fixtures first in, first out. Answers and failures share one list, so their
 * order of queuing is the order of the calls; a request is recorded even when the queue is empty
 * and execute() throws.
 */
#include "platform/banking/Engine.h"

namespace banking {

void CannedEngine::addAnswer(const QString& response, const QStringList& progressLines)
{
    answers_.append({ response, progressLines, false });
}

void CannedEngine::addFailure(const QString& error)
{
    answers_.append({ error, {}, true });
}

QString CannedEngine::execute(const QString& request)
{
    requests_ << request;
    if (answers_.isEmpty())
        throw EngineError("Die Banking-Engine hat keine Antwort für diese Anfrage.");
    const Answer a = answers_.takeFirst();
    for (const QString& line : a.progressLines)
        emit progress(line);
    if (a.failure)
        throw EngineError(a.response.toStdString());
    return a.response;
}

} // namespace banking
