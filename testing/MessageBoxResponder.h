// Answers the message boxes of the code under test.
//
//   vxtest::ScopedMessageBoxResponder boxes(IDRETRY);   // every box: "Retry"
//   ... code that calls MessageBox ...
//   EXPECT_EQ(boxes.count(), 1);
//   EXPECT_EQ(boxes.calls()[0].text, L"...");
//
// While the object lives, every MessageBox of the process returns the given
// result (or what the given function returns) instead of showing a box; its
// destruction clears the responder. Tests that use it link platform_core.
#pragma once

#include "platform/core/ErrorText.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vxtest
{

class ScopedMessageBoxResponder
{
public:
    struct Call
    {
        CAtlString text;
        CAtlString caption;
        unsigned type;
    };

    // Answers every box with one result code (IDOK, IDYES, IDRETRY, ...).
    explicit ScopedMessageBoxResponder(int answer)
        : ScopedMessageBoxResponder([answer](const CAtlString&, const CAtlString&, unsigned)
                                    { return answer; })
    {
    }

    // Answers each box with what the function returns.
    explicit ScopedMessageBoxResponder(MessageBoxResponder answer) : m_answer(std::move(answer))
    {
        SetMessageBoxResponder(
            [this](const CAtlString& text, const CAtlString& caption, unsigned type)
            {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_calls.push_back(Call{text, caption, type});
                }
                return m_answer(text, caption, type);
            });
    }

    ~ScopedMessageBoxResponder() { SetMessageBoxResponder(MessageBoxResponder()); }

    ScopedMessageBoxResponder(const ScopedMessageBoxResponder&) = delete;
    ScopedMessageBoxResponder& operator=(const ScopedMessageBoxResponder&) = delete;

    int count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_calls.size());
    }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    MessageBoxResponder m_answer;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

} // namespace vxtest
