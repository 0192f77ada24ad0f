/*
 * Filters messages by level, formats them and passes them up a chain of logs to the output of the
 * topmost one. The level is checked once, in the log that was written to; parents deliver without
 * checking again. The mutex stays held while the output runs and is recursive, so an output may
 * call back into the log on its own thread.
 */
#include "gui/src/app/foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

CLog& CLog::GetInstance()
{
    static CLog log;
    return log;
}

int CLog::Configure(const char* channel, int eventLog, int maxLevel, int threadIds)
{
    if (!channel)
        return kInvalidArgument;
    std::lock_guard<std::recursive_mutex> g(lock_);
    channel_ = QString::fromUtf8(channel);
    eventLog_ = eventLog;
    maxLevel_ = maxLevel < 0 ? 0 : maxLevel;
    threadIds_ = threadIds;
    return 0;
}

void CLog::SetParent(CLog* parent)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    // A log that was its own parent would make Deliver call itself without end. The parent is not
    // owned, and its level is copied once, so later changes there do not reach this log.
    parent_ = parent == this ? nullptr : parent;
    if (parent_)
        maxLevel_ = parent_->maxLevel();
}

void CLog::SetOutput(Output output)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    output_ = std::move(output);
}

QString CLog::channel() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return channel_;
}

int CLog::maxLevel() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return maxLevel_;
}

bool CLog::passes(int level) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return level == kAlwaysLevel || level <= maxLevel_;
}

void CLog::Write(int level, const char* channel, const char* format, ...)
{
    if (!format || !passes(level))
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures and uses up the copy, leaving args for the second. "%d" with 42
    // gives 2, so the buffer takes 3 characters.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(n > 0 ? size_t(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    Deliver(level, channel ? QString::fromUtf8(channel) : QString(), QString::fromUtf8(text.data()));
}

void CLog::Deliver(int level, const QString& channel, const QString& text)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (parent_) {
        parent_->Deliver(level, channel, text);
        return;
    }
    if (output_)
        output_(level, channel.isEmpty() ? channel_ : channel, text);
}
