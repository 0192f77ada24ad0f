#pragma once
// The program's diagnostic log: one process-wide object taking messages with a level and
// a channel name. Messages pass the level filter when their level is 15 or not above the
// maximum level; a passed message goes to the parent log when one is set, else to the
// output when one is attached, else nowhere.
#include <QString>
#include <functional>
#include <mutex>

class CLog
{
public:
    static constexpr int kAlwaysLevel = 15;
    static constexpr int kInvalidArgument = 87;

    using Output = std::function<void(int level, const QString& channel, const QString& text)>;

    CLog() = default;
    virtual ~CLog() = default;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    static CLog& GetInstance();

    // Stores channel, event-log flag, maximum level (negative as 0) and thread-id flag;
    // 87 when the channel is null. No event source is registered on this system.
    int Configure(const char* channel, int eventLog, int maxLevel, int threadIds);
    // takes the parent's maximum level; later messages go to the parent
    void SetParent(CLog* parent);
    // printf-style message; formatted only when it passes the level filter
    void Write(int level, const char* channel, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // the output passed messages go to (tests and traces); an empty function drops them
    void SetOutput(Output output);

    QString channel() const;
    int maxLevel() const;
    bool passes(int level) const;

private:
    void Deliver(int level, const QString& channel, const QString& text);

    mutable std::recursive_mutex lock_;
    QString channel_;
    int maxLevel_ = 0;
    int threadIds_ = 0;
    int eventLog_ = 0;
    CLog* parent_ = nullptr;
    Output output_;
};
