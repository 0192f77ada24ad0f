#pragma once
// Answers message boxes in a test. While an instance lives, every ui::showMessage
// must match the next expected box (its text or caption contains the expected
// part, line breaks normalised) and gets the scripted answer. An unexpected box
// fails the test and gets its escape button; answers still queued when the
// script ends fail the test too. The previous handler comes back afterwards.
#include "platform/ui/core/Message.h"

#include <QList>
#include <QString>

namespace ui::test {

class MessageScript
{
public:
    MessageScript();
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    MessageScript& expect(const QString& textPart, Button answer);

    // Every request shown while the script lived, in order.
    const QList<MessageRequest>& shown() const { return shown_; }
    // The number of answers still queued.
    qsizetype pending() const { return expected_.size(); }

private:
    Button answer(const MessageRequest& request);

    struct Expected
    {
        QString part;
        Button answer;
    };
    QList<Expected> expected_;
    QList<MessageRequest> shown_;
    MessageHandler previous_;
};

} // namespace ui::test
