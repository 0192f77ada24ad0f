/*
 * Replaces the global message handler with a queue of expected boxes, worked off strictly from the
 * front.
 */
#include "platform/ui/testing/MessageScript.h"

#include <gtest/gtest.h>

namespace ui::test {

MessageScript::MessageScript()
{
    // The handler captures this, so the object has to stay at its address until the destructor
    // swaps the handler back; nested scripts must end in reverse order.
    previous_ = setMessageHandler([this](const MessageRequest& r) { return answer(r); });
}

MessageScript::~MessageScript()
{
    for (const Expected& e : expected_)
        ADD_FAILURE() << "message box expected but not shown: \"" << e.part.toStdString() << "\"";
    setMessageHandler(std::move(previous_));
}

MessageScript& MessageScript::expect(const QString& textPart, Button answer)
{
    expected_.append({ normalizeLineBreaks(textPart), answer });
    return *this;
}

Button MessageScript::answer(const MessageRequest& request)
{
    shown_.append(request);
    const QString text = normalizeLineBreaks(request.text);
    const QString caption = normalizeLineBreaks(request.caption);
    if (!expected_.isEmpty()) {
        const Expected& next = expected_.first();
        // An empty part is contained in every text and so accepts whichever box comes next.
        if (text.contains(next.part) || caption.contains(next.part)) {
            // The answer is copied first because next refers into the list and dangles after
            // removeFirst().
            const Button a = next.answer;
            expected_.removeFirst();
            return a;
        }
        // The expected entry stays queued, so a later matching box can still use it.
        ADD_FAILURE() << "unexpected message box [" << caption.toStdString() << "] \"" << text.toStdString()
                      << "\" (expected one containing \"" << next.part.toStdString() << "\")";
    } else {
        ADD_FAILURE() << "unexpected message box [" << caption.toStdString() << "] \"" << text.toStdString() << "\"";
    }
    return escapeButtonOf(request);
}

} // namespace ui::test
