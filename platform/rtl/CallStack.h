#pragma once
// Call stacks for error logs: the return addresses are taken cheaply when the stack is
// captured; function, source file and line come from the program's debug information
// only when the stack is resolved.
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace rtl {

struct StackFrame
{
    std::uintptr_t address = 0;
    QString function; // demangled, empty when unknown
    QString file; // source file with folder, empty when unknown
    int line = 0;
};

class CallStack
{
public:
    // The stack of the caller (its own frame first); skip drops that many further frames.
    static CallStack capture(int skip = 0);

    const std::vector<std::uintptr_t>& addresses() const { return addresses_; }
    bool empty() const { return addresses_.empty(); }
    std::vector<StackFrame> resolve() const;
    // One frame for a code address (a return address is looked up at its call).
    static StackFrame resolve(std::uintptr_t returnAddress);

private:
    std::vector<std::uintptr_t> addresses_;
};

// Base of exceptions that remember where they were raised: the stack is captured when
// the exception object is made, so a log written where it is caught can name the place.
class StackTraced
{
public:
    // The constructor of the exception class that calls this one must be out of line
    // (defined in a source file, marked noinline); its frame is not recorded. skip counts
    // further out-of-line constructors between it and the place of the throw.
    explicit StackTraced(int skip = 0);
    const CallStack& raisedAt() const { return stack_; }

private:
    CallStack stack_;
};

// A runtime_error that remembers where it was raised.
class TracedError : public std::runtime_error, public StackTraced
{
public:
    explicit TracedError(const std::string& what);
    explicit TracedError(const char* what);
};

// Readable name of a type (demangled typeid name).
QString demangle(const char* name);

} // namespace rtl
