#pragma once
// Thread contexts for the dictionary's tests, set up as the program sets up its threads: tables,
// error status and dictionary at the start, the same undone at the end. Thread 1 exists first, so
// the contexts a test starts are list threads.

#include "dictionary/Dictionary.h"
#include "platform/runtime/ErrorClass.h"
#include "platform/runtime/ThreadContext.h"

namespace testsupport {

// The error object the managers report through; fatal messages are counted instead of ending.
platform::ErrorClass& testErrors();
int fatalCount();

// Registers the thread handlers and makes thread 1 with its dictionary (once per process).
void installThreadHandlers();

// A context started as a list thread and kept until the object goes.
class TestContext {
public:
    TestContext();
    ~TestContext();
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    platform::ThreadContext& ctx() const { return *m_ctx; }
    dictionary::Tables& t() const { return dictionary::tables(*m_ctx); }
    int number() const { return m_number; }

    // Ends the context now (its end handlers run) rather than when the object goes.
    void end();

private:
    platform::ThreadContext* m_ctx = nullptr;
    int m_number = 0;
};


} // namespace testsupport
