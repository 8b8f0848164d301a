#pragma once

#include <memory>
#include <optional>

#include "model/midi.h"
#include "model/song_timeline.h"
#include "playback/timed_song.h"
#include "songview/note_index.h"

namespace tamsel {

// The song the window holds, shared by its commands, the song view, playback
// and the export: the model as read, its timed form with the timeline, and
// the song view's note index. Each is built once: the timed song when the
// song is taken in, as everything asks for its timeline, and the note index
// when the song view first shows the song. One thread uses it; the timed song
// itself may go on to playback's threads.
class SharedSong {
public:
    explicit SharedSong(CMidi model);
    SharedSong(const SharedSong&) = delete;
    SharedSong& operator=(const SharedSong&) = delete;

    [[nodiscard]] const CMidi& Model() const noexcept { return m_Model; }
    [[nodiscard]] const std::shared_ptr<const TimedSong>& Timed() const noexcept { return m_Timed; }
    [[nodiscard]] const SongTimeline& Timeline() const noexcept { return m_Timed->Timeline(); }
    [[nodiscard]] const songview::NoteIndex& Notes() const;

private:
    CMidi m_Model;
    std::shared_ptr<const TimedSong> m_Timed;
    mutable std::optional<songview::NoteIndex> m_Notes;
};

}  // namespace tamsel
