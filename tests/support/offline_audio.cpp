/*
 * Renders the attached synthesizer into left and right sample buffers only when asked, up to a
 * given time measured from the origin set at attach. At renders up to a due time under the lock
 * before applying a change, so the change lands exactly at that frame. Attach counts attaches and
 * resets the buffers; Detach clears the renderer only when that count reaches zero.
 */
#include "support/offline_audio.h"

namespace tamsel {

PlaybackClock::time_point OfflineAudio::Origin() const
{
    std::lock_guard lock(m_Mutex);
    return m_Origin;
}

std::vector<float> OfflineAudio::Render(PlaybackClock::time_point until)
{
    std::lock_guard lock(m_Mutex);
    // Render and copy happen under one lock, so no At can slip in between them.
    RenderTo(until);
    return m_Left;
}

void OfflineAudio::Attach(Renderer renderer, PlaybackClock::time_point origin)
{
    std::lock_guard lock(m_Mutex);
    m_Renderer = std::move(renderer);
    // The buffers are emptied so that frame 0 is the new origin.
    ++m_Attached;
    m_Origin = origin;
    m_Left.clear();
    m_Right.clear();
}

void OfflineAudio::Detach()
{
    std::lock_guard lock(m_Mutex);
    // A synthesizer made again attaches before the playback thread lets the
    // one before it go: that one's leaving must not take the new one away.
    if (--m_Attached == 0) m_Renderer = nullptr;
}

void OfflineAudio::At(PlaybackClock::time_point due, const std::function<void()>& apply)
{
    std::lock_guard lock(m_Mutex);
    // Frames up to `due` are rendered first, so `apply` only affects the frames after it.
    RenderTo(due);
    apply();
}

void OfflineAudio::RenderTo(PlaybackClock::time_point until)
{
    if (!m_Renderer || until <= m_Origin) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(until - m_Origin).count();
    // Whole frames, truncated: 1.5 s at 44100 gives 1,500,000,000 × 44100 / 10⁹ = 66150.
    const auto target = static_cast<std::size_t>(elapsed * m_SampleRate / 1'000'000'000LL);
    // Rendering only moves forward, and frames already made are never rendered again.
    if (target <= m_Left.size()) return;
    const std::size_t from = m_Left.size();
    m_Left.resize(target);
    m_Right.resize(target);
    constexpr std::size_t kBlock = 4096;
    // Blocks of at most 4096 frames: 10000 new frames render as 4096, 4096 and 1808.
    for (std::size_t at = from; at < target; at += kBlock) {
        const auto frames = static_cast<int>(std::min(kBlock, target - at));
        m_Renderer(m_Left.data() + at, m_Right.data() + at, frames);
    }
}

}  // namespace tamsel
