#pragma once

#include <chrono>
#include <functional>

#include <QWidget>

#include "app/logic/transport_commands.h"
#include "app/logic/transport_display.h"

class QLabel;
class QSlider;
class QToolButton;

namespace tamsel::app {

class DialogUnits;

// What the row's buttons ask for.
struct TransportButtonHandlers {
    std::function<void()> previous;
    std::function<void()> playPause;
    std::function<void()> stop;
    std::function<void()> next;
};

// The row under the song's fields: a position slider, "elapsed / total" and
// bar:beat, and under them the buttons 前の曲, 再生 / 一時停止, 停止 and
// 次の曲. A click on the slider or a drag of it asks `onSeek` for that
// song time once the button is let go; while the slider is held the time
// shows where it would go.
class TransportRow final : public QWidget {
public:
    TransportRow(const DialogUnits& units, QWidget* parent);

    // The row's height in dialog units: the slider's line and the buttons'.
    static constexpr int kHeight = 28;

    void SetSeekHandler(std::function<void(std::chrono::nanoseconds)> onSeek) { m_OnSeek = std::move(onSeek); }
    void SetButtonHandlers(TransportButtonHandlers handlers) { m_Buttons = std::move(handlers); }
    // Leaves the slider alone while the user holds it. The play button shows
    // pause while the song moves.
    void Show(const TransportDisplay& display, const TransportItems& items);

    [[nodiscard]] QSlider* Slider() const noexcept { return m_Slider; }

private:
    void SeekToSlider();
    void ShowTimeText(const std::string& text);
    void BuildButtons(const DialogUnits& units);
    void ShowPlayPause(bool running);

    QSlider* m_Slider = nullptr;
    QLabel* m_Time = nullptr;
    QLabel* m_BarBeat = nullptr;
    QToolButton* m_Previous = nullptr;
    QToolButton* m_PlayPause = nullptr;
    QToolButton* m_Stop = nullptr;
    QToolButton* m_Next = nullptr;
    bool m_ShowsPause = false;
    TransportButtonHandlers m_Buttons;
    TransportDisplay m_Shown;
    std::function<void(std::chrono::nanoseconds)> m_OnSeek;
};

}  // namespace tamsel::app
