#pragma once

namespace tamsel {

// Hears, on the real-time thread itself, when an output's audio or JACK
// process callback starts and returns: for a load meter, or to check that
// nothing in between blocks. Its calls must neither lock, allocate nor block.
class RealtimeWatch {
public:
    virtual ~RealtimeWatch() = default;
    virtual void Entered() noexcept = 0;
    virtual void Left() noexcept = 0;
};

// Tells `watch`, when there is one, of the span of its own lifetime.
class RealtimeSpan {
public:
    explicit RealtimeSpan(RealtimeWatch* watch) noexcept : m_Watch(watch)
    {
        if (m_Watch) m_Watch->Entered();
    }
    ~RealtimeSpan()
    {
        if (m_Watch) m_Watch->Left();
    }
    RealtimeSpan(const RealtimeSpan&) = delete;
    RealtimeSpan& operator=(const RealtimeSpan&) = delete;

private:
    RealtimeWatch* m_Watch;
};

}  // namespace tamsel
