#include "app/transport_row.h"

#include <algorithm>

#include <QLabel>
#include <QIcon>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include "app/dialog_units.h"
#include "app/logic/transport_commands.h"

namespace tamsel::app {

namespace {

// A left click puts the handle where it lands instead of paging toward it.
class ClickToPositionStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The desktop theme's media icon, or the style's own where the theme has none.
QIcon MediaIcon(const QWidget& widget, const char* themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), widget.style()->standardIcon(fallback));
}

}  // namespace

TransportRow::TransportRow(const DialogUnits& units, QWidget* parent) : QWidget(parent)
{
    setObjectName("transportRow");
    m_Slider = new QSlider(Qt::Horizontal, this);
    m_Slider->setObjectName("positionSlider");
    auto* style = new ClickToPositionStyle;
    style->setParent(m_Slider);
    m_Slider->setStyle(style);
    // Tab reaches the slider and the buttons after the song's fields; a click
    // leaves the focus where it was. The transport's keys act on it as on the fields.
    m_Slider->setFocusPolicy(Qt::TabFocus);
    m_Slider->setGeometry(units.Rect(4, 0, 114, kHeight));

    m_Time = new QLabel(this);
    m_Time->setObjectName("timeLabel");
    m_Time->setAlignment(Qt::AlignCenter);
    m_Time->setGeometry(units.Rect(120, 0, 52, kHeight));

    m_BarBeat = new QLabel(this);
    m_BarBeat->setObjectName("barBeatLabel");
    m_BarBeat->setAlignment(Qt::AlignCenter);
    m_BarBeat->setGeometry(units.Rect(174, 0, 26, kHeight));
    m_BarBeat->setToolTip(QString::fromUtf8("小節:拍"));

    BuildButtons(units);

    connect(m_Slider, &QSlider::sliderMoved, this, [this](int value) {
        ShowTimeText(FormatElapsedAndTotal(SliderScale(m_Shown.length).TimeAt(value), m_Shown.length));
    });
    connect(m_Slider, &QSlider::sliderReleased, this, &TransportRow::SeekToSlider);
    // Wheel turns and page steps move the slider without holding it.
    connect(m_Slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && !m_Slider->isSliderDown()) SeekToSlider();
    });
}

void TransportRow::BuildButtons(const DialogUnits& units)
{
    using Handler = std::function<void()> TransportButtonHandlers::*;
    const auto button = [&](const char* name, const char* text, int x, Handler handler) {
        auto* widget = new QToolButton(this);
        widget->setObjectName(name);
        widget->setText(QString::fromUtf8(text));  // what a screen reader says
        widget->setToolTip(QString::fromUtf8(text));
        widget->setToolButtonStyle(Qt::ToolButtonIconOnly);
        widget->setAutoRaise(false);
        widget->setFocusPolicy(Qt::TabFocus);
        widget->setGeometry(units.Rect(x, 14, 18, 14));
        connect(widget, &QToolButton::clicked, this, [this, handler] {
            if (m_Buttons.*handler) (m_Buttons.*handler)();
        });
        return widget;
    };
    m_Previous = button("previousButton", "前の曲", 4, &TransportButtonHandlers::previous);
    m_PlayPause = button("playPauseButton", "再生", 24, &TransportButtonHandlers::playPause);
    m_Stop = button("stopButton", "停止", 44, &TransportButtonHandlers::stop);
    m_Next = button("nextButton", "次の曲", 64, &TransportButtonHandlers::next);
    m_Previous->setIcon(MediaIcon(*this, "media-skip-backward", QStyle::SP_MediaSkipBackward));
    m_Stop->setIcon(MediaIcon(*this, "media-playback-stop", QStyle::SP_MediaStop));
    m_Next->setIcon(MediaIcon(*this, "media-skip-forward", QStyle::SP_MediaSkipForward));
    m_ShowsPause = true;
    ShowPlayPause(false);
}

void TransportRow::ShowPlayPause(bool running)
{
    if (running == m_ShowsPause) return;
    m_ShowsPause = running;
    const char* text = running ? "一時停止" : "再生";
    m_PlayPause->setText(QString::fromUtf8(text));
    m_PlayPause->setToolTip(QString::fromUtf8(text));
    m_PlayPause->setIcon(running ? MediaIcon(*this, "media-playback-pause", QStyle::SP_MediaPause)
                                 : MediaIcon(*this, "media-playback-start", QStyle::SP_MediaPlay));
}

void TransportRow::Show(const TransportDisplay& display, const TransportItems& items)
{
    m_Previous->setEnabled(items.seek);
    m_PlayPause->setEnabled(items.playOrPause);
    m_Stop->setEnabled(items.seek);
    m_Next->setEnabled(items.seek);
    ShowPlayPause(items.running);
    m_Slider->setEnabled(items.seek);
    if (m_Slider->isSliderDown()) return;
    if (display == m_Shown && m_Slider->value() == display.sliderValue) return;
    m_Shown = display;
    m_Slider->setMaximum(display.sliderMaximum);
    // The wheel moves in steps of the skip keys; a page is a tenth of the song.
    const SliderScale scale(display.length);
    m_Slider->setSingleStep(std::max(1, scale.ValueAt(TransportCommands::kSkip)));
    m_Slider->setPageStep(std::max(1, display.sliderMaximum / 10));
    m_Slider->setValue(display.sliderValue);
    ShowTimeText(display.timeText);
    m_BarBeat->setText(FromUtf8(display.barBeatText));
}

void TransportRow::SeekToSlider()
{
    const auto time = SliderScale(m_Shown.length).TimeAt(m_Slider->sliderPosition());
    // The next Show puts back the engine's position and time, whatever they are.
    m_Shown.sliderValue = -1;
    if (m_OnSeek) m_OnSeek(time);
}

void TransportRow::ShowTimeText(const std::string& text)
{
    m_Time->setText(FromUtf8(text));
}

}  // namespace tamsel::app
