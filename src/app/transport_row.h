#pragma once

#include <chrono>
#include <functional>

#include <QWidget>

#include "app/logic/transport_display.h"

class QLabel;
class QSlider;

namespace tamsel::app {

class DialogUnits;

// The row under the song's fields: a position slider, "elapsed / total" and
// bar:beat. A click on the slider or a drag of it asks `onSeek` for that
// song time once the button is let go; while the slider is held the time
// shows where it would go.
class TransportRow final : public QWidget {
public:
    TransportRow(const DialogUnits& units, QWidget* parent);

    // The row's height in dialog units.
    static constexpr int kHeight = 12;

    void SetSeekHandler(std::function<void(std::chrono::nanoseconds)> onSeek) { m_OnSeek = std::move(onSeek); }
    // Leaves the slider alone while the user holds it.
    void Show(const TransportDisplay& display, bool seekable);

    [[nodiscard]] QSlider* Slider() const noexcept { return m_Slider; }

private:
    void SeekToSlider();
    void ShowTimeText(const std::string& text);

    QSlider* m_Slider = nullptr;
    QLabel* m_Time = nullptr;
    QLabel* m_BarBeat = nullptr;
    TransportDisplay m_Shown;
    std::function<void(std::chrono::nanoseconds)> m_OnSeek;
};

}  // namespace tamsel::app
