/*
 * Builds the timed song from the model when constructed, and the note index only on the first
 * Notes call, then reuses it.
 */
#include "songfile/shared_song.h"

namespace tamsel {

SharedSong::SharedSong(CMidi model)
    : m_Model(std::move(model)), m_Timed(std::make_shared<const TimedSong>(TimedSong::FromSong(m_Model)))
{
}

const songview::NoteIndex& SharedSong::Notes() const
{
    if (!m_Notes) m_Notes = songview::NoteIndex::Build(m_Model);
    return *m_Notes;
}

}  // namespace tamsel
