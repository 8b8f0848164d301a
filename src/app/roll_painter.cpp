/*
 * Paints one frame of the piano roll into an RGB32 image, in four clip areas: the note area, the
 * keyboard at the left, the ruler at the top and the corner where they meet. Solid shapes go
 * straight into the pixel buffer through Pixels, whose coordinates start at each area's top-left
 * corner and are clipped to it. Only text and the playhead's triangle go through a QPainter, which
 * is opened after the note area is done. Note bars come from the caller's RollBarCache and are
 * replanned only when the note index or the view changes. Colours come from one palette built on
 * first use.
 */
#include "app/roll_painter.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

namespace tamsel::app {

namespace {

// Sixteen hues, one a channel, with the velocity as brightness; silenced
// channels grey. Built once: a frame may paint many thousand bars.
struct Palette {
    // Indexed by channel, then by velocity 0 to 127; the bar colour of a note on a channel that is
    // not silenced.
    std::array<std::array<QRgb, 128>, songview::kChannelCount> notes;
    // The same colours lightened by half, used inside the outline of a note sounding at the play
    // tick.
    std::array<std::array<QRgb, 128>, songview::kChannelCount> sounding;
    // The bar colour of every silenced channel, by velocity only: grey value 150 at velocity 0, up
    // to 181 at 127.
    std::array<QRgb, 128> grey;
    Palette()
    {
        // Neighbouring channels far apart on the colour wheel; the drums purple.
        constexpr std::array<int, songview::kChannelCount> kHues = {0,   120, 220, 30,  280, 170, 60, 330,
                                                                     200, 300, 90,  250, 15,  150, 45, 190};
        for (int channel = 0; channel < songview::kChannelCount; ++channel) {
            const int hue = kHues[static_cast<std::size_t>(channel)];
            for (int velocity = 0; velocity < 128; ++velocity) {
                // The value runs from 110 at velocity 0 to 255 at 127; velocity 64 gives 110 +
                // 9280 / 127 = 110 + 73 = 183.
                const QColor colour = QColor::fromHsv(hue, 200, 110 + velocity * 145 / 127);
                notes[channel][velocity] = colour.rgb();
                sounding[channel][velocity] = colour.lighter(150).rgb();
            }
        }
        for (int velocity = 0; velocity < 128; ++velocity) grey[velocity] = QColor::fromHsv(0, 0, 150 + velocity / 4).rgb();
    }
};

// A function-local static, so the palette is built on the first call, and the language makes that
// initialisation run once even across threads.
const Palette& Colours()
{
    static const Palette palette;
    return palette;
}

bool IsBlackKey(int key)
{
    // Key numbers count semitones from C, so key % 12 gives the pitch class; 1, 3, 6, 8 and 10 are
    // the black keys, so key 61 is black and key 60 is white.
    const int pitch = key % 12;
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

// One row of pixels, eight at a time: the compiler stores each eight as
// vectors, where a plain loop stores pixel by pixel.
void FillRow(QRgb* first, int count, QRgb colour)
{
    std::array<QRgb, 8> eight;
    eight.fill(colour);
    int done = 0;
    // Whole blocks of eight first: a count of 20 copies two blocks (16 pixels), and the tail loop
    // writes the last 4.
    for (; done + 8 <= count; done += 8) std::memcpy(first + done, eight.data(), sizeof eight);
    for (; done < count; ++done) first[done] = colour;
}

// Rectangles filled straight into an RGB32 image, within one clip area,
// in coordinates relative to that area's top-left corner.
class Pixels {
public:
    // The stride is in pixels, since bytesPerLine counts bytes and an RGB32 pixel is four. The
    // area is cut to the image, so Fill never writes outside the image rect.
    Pixels(QImage& image, QRect area)
        : m_Bits(reinterpret_cast<QRgb*>(image.bits())),
          m_Stride(image.bytesPerLine() / 4),
          m_Area(area.intersected(image.rect()))
    {
    }

    // Shifts the rectangle by the area's corner and clamps each edge to the area, giving the
    // half-open spans [left, right) and [top, bottom). In an area at x 44 and 500 wide, Fill(-10,
    // y, 30, ...) covers pixels 44 to 63. A zero or negative width or height writes nothing.
    void Fill(int x, int y, int width, int height, QRgb colour) const
    {
        const int left = std::max(m_Area.left(), m_Area.left() + x);
        const int right = std::min(m_Area.right() + 1, m_Area.left() + x + width);
        const int top = std::max(m_Area.top(), m_Area.top() + y);
        const int bottom = std::min(m_Area.bottom() + 1, m_Area.top() + y + height);
        if (right <= left || bottom <= top) return;
        const std::ptrdiff_t stride = m_Stride;
        QRgb* first = m_Bits + static_cast<std::ptrdiff_t>(top) * stride + left;
        // Narrow rectangles, such as the one-pixel lines and most note bars, are filled row by
        // row.
        if (right - left < 64) {
            for (int row = top; row < bottom; ++row, first += stride) FillRow(first, right - left, colour);
            return;
        }
        // Wide: one row by hand, the others copied from it, which is faster still.
        FillRow(first, right - left, colour);
        // Every further row is a byte copy of the first; the loop stops after bottom - top rows.
        const auto bytes = static_cast<std::size_t>(right - left) * sizeof(QRgb);
        for (QRgb* row = first + stride; row < first + (bottom - top) * stride; row += stride)
            std::memcpy(row, first, bytes);
    }

private:
    QRgb* m_Bits;
    std::ptrdiff_t m_Stride;
    QRect m_Area;
};

// Paints the key rows, bar lines, note bars, outlines of sounding notes and playhead in that
// order, each over the last, in note-area coordinates from scene.view.
void PaintNotes(const Pixels& pixels, const RollScene& scene, RollBarCache& cache)
{
    const songview::RollView& view = scene.view;
    // Key rows: black keys' rows a little darker, a line under every C.
    for (int key = view.LowestVisibleKey(); key <= view.HighestVisibleKey(); ++key) {
        const int top = view.KeyTop(key);
        pixels.Fill(0, top, view.width, view.keyHeight, IsBlackKey(key) ? qRgb(232, 232, 236) : qRgb(255, 255, 255));
        if (key % 12 == 0) pixels.Fill(0, top + view.keyHeight - 1, view.width, 1, qRgb(200, 200, 210));
    }
    if (scene.timeline != nullptr) {
        for (const auto& bar : songview::RulerBars(*scene.timeline, view))
            pixels.Fill(bar.x, 0, 1, view.height, bar.labelled ? qRgb(170, 170, 185) : qRgb(215, 215, 225));
    }
    if (scene.index != nullptr) {
        // Replans only when the cache is new, the index pointer differs or the view differs, so a
        // frame where only the play tick moves reuses cache.bars. Silenced channels are not part
        // of this check, because the colour is picked below on every frame.
        if (!cache.valid || cache.index != scene.index || !(cache.view == view)) {
            songview::PlanNoteBars(*scene.index, view, {}, std::nullopt, cache.bars);
            cache.index = scene.index;
            cache.view = view;
            cache.valid = true;
        }
        const Palette& palette = Colours();
        for (const songview::NoteBar& bar : cache.bars) {
            const songview::PixelRect& r = bar.rect;
            const QRgb colour = scene.silenced.test(bar.channel) ? palette.grey[bar.velocity]
                                                                 : palette.notes[bar.channel][bar.velocity];
            // Starts one pixel below the bar's top and is one pixel shorter, so a line of the key
            // row shows above each bar.
            pixels.Fill(r.x, r.y + 1, r.width, r.height - 1, colour);
        }
        // The notes sounding now, outlined over the bars; notes held on one
        // key together (a song may leave hundreds open) as one outline.
        if (scene.playTick) {
            for (int channel = 0; channel < songview::kChannelCount; ++channel) {
                if (scene.silenced.test(channel)) continue;
                // These are kept per key: the union of its sounding notes' rectangles, their
                // loudest velocity, and whether any note is held. They are reset for each channel,
                // so notes of two channels on one key get separate outlines, the later drawn over
                // the earlier.
                std::array<songview::PixelRect, 128> outline{};
                std::array<std::uint8_t, 128> loudest{};
                std::bitset<128> held;
                scene.index->ForEachSounding(channel, *scene.playTick, [&](const songview::RollNote& note) {
                    if (note.key < view.LowestVisibleKey() || note.key > view.HighestVisibleKey()) return;
                    songview::PixelRect r = songview::NoteRect(view, note.start, note.length, note.key);
                    // A drum note is marked with a fixed width rather than with its length.
                    if (channel == songview::kDrumChannel) r.width = songview::kDrumMarkPixels;
                    songview::PixelRect& o = outline[note.key];
                    // A later note on the same key widens the outline to span both. For example, x
                    // 10 width 20 and x 25 width 30 give x 10 width 45. Only x and width merge,
                    // because one key means one row.
                    if (held.test(note.key)) {
                        const int right = std::max(o.x + o.width, r.x + r.width);
                        o.x = std::min(o.x, r.x);
                        o.width = right - o.x;
                    } else {
                        o = r;
                    }
                    held.set(note.key);
                    loudest[note.key] = std::max(loudest[note.key], note.velocity);
                });
                // held is not changed inside the loop, so any() skips the whole loop when no note
                // of the channel sounds; otherwise all 128 keys are checked.
                for (int key = 0; key < 128 && held.any(); ++key) {
                    if (!held.test(static_cast<std::size_t>(key))) continue;
                    const songview::PixelRect& r = outline[key];
                    // Clipped here: a note held for the whole song is millions of pixels wide at a close zoom.
                    const int left = std::max(r.x, -1);
                    const int right = std::min(r.x + r.width, view.width + 1);
                    // A black frame around the bright inside; a frame of notes held over
                    // the whole row costs its edges only.
                    pixels.Fill(left, r.y, right - left, 1, qRgb(0, 0, 0));
                    pixels.Fill(left, r.y + r.height - 1, right - left, 1, qRgb(0, 0, 0));
                    pixels.Fill(left, r.y + 1, 1, r.height - 2, qRgb(0, 0, 0));
                    pixels.Fill(right - 1, r.y + 1, 1, r.height - 2, qRgb(0, 0, 0));
                    // The inside takes the lightened colour of the loudest note held on the key.
                    // When r.height is under 3, the side and inside fills have no rows and write
                    // nothing.
                    pixels.Fill(left + 1, r.y + 1, right - left - 2, r.height - 2, palette.sounding[channel][loudest[key]]);
                }
            }
        }
    }
    if (scene.playTick) {
        // The tick's x is truncated to int and the line is two pixels wide from there; an x
        // outside the area is clipped.
        const int x = static_cast<int>(view.XAt(static_cast<double>(*scene.playTick)));
        pixels.Fill(x, 0, 2, view.height, qRgb(220, 30, 30));
    }
}

// Its key rows line up with the note area's because both areas start at kRulerHeight and use the
// same view.KeyTop.
void PaintKeyboard(const Pixels& pixels, QPainter& painter, const RollScene& scene)
{
    const songview::RollView& view = scene.view;
    pixels.Fill(0, 0, kKeyboardWidth, view.height, qRgb(255, 255, 255));
    for (int key = view.LowestVisibleKey(); key <= view.HighestVisibleKey(); ++key) {
        const int top = view.KeyTop(key);
        const bool black = IsBlackKey(key);
        QRgb colour = black ? qRgb(40, 40, 40) : qRgb(255, 255, 255);
        // A key in keysDown turns orange whether it is black or white.
        if (scene.keysDown.test(static_cast<std::size_t>(key))) colour = qRgb(230, 120, 40);
        // Black keys reach three fifths of the width (26 of 44 pixels) and are painted over the
        // white background. White keys stop one pixel short of the border line drawn below.
        pixels.Fill(0, top, black ? kKeyboardWidth * 3 / 5 : kKeyboardWidth - 1, view.keyHeight, colour);
        if (!black) pixels.Fill(0, top + view.keyHeight - 1, kKeyboardWidth, 1, qRgb(190, 190, 190));
    }
    pixels.Fill(kKeyboardWidth - 1, 0, 1, view.height, qRgb(120, 120, 120));
    // Below six pixels a key row is too short for a label, so only the solid parts are drawn.
    if (view.keyHeight < 6) return;
    // Octave names at every C; C4 is key 60.
    painter.setPen(Qt::black);
    // QPainter works in whole-image coordinates, unlike Pixels, so the clip and each label's top
    // add kRulerHeight.
    painter.setClipRect(0, kRulerHeight, kKeyboardWidth, view.height);
    for (int key = view.LowestVisibleKey(); key <= view.HighestVisibleKey(); ++key) {
        if (key % 12 != 0) continue;
        const int top = kRulerHeight + view.KeyTop(key);
        // The text box reaches six pixels above and below the row, so the label stays centred on
        // the row without being cut. Key 60 gives C4 (60 / 12 - 1), and key 0 gives C-1.
        painter.drawText(QRect(0, top - 6, kKeyboardWidth - 3, view.keyHeight + 12), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("C%1").arg(key / 12 - 1));
    }
    // Clipping is turned off so that PaintRuler, which shares this painter, starts with no clip.
    painter.setClipping(false);
}

void PaintRuler(const Pixels& pixels, QPainter& painter, const RollScene& scene)
{
    const songview::RollView& view = scene.view;
    // The negative start is clipped to the area's left edge, so only the ruler over the note area
    // is filled; the corner is filled in PaintRoll.
    pixels.Fill(-kKeyboardWidth, 0, view.width + kKeyboardWidth, kRulerHeight, qRgb(236, 236, 240));
    pixels.Fill(-kKeyboardWidth, kRulerHeight - 1, view.width + kKeyboardWidth, 1, qRgb(120, 120, 120));
    if (scene.timeline == nullptr) return;
    const auto bars = songview::RulerBars(*scene.timeline, view);
    for (const auto& bar : bars)
        pixels.Fill(bar.x, bar.labelled ? 4 : 12, 1, bar.labelled ? kRulerHeight - 4 : kRulerHeight - 12, qRgb(90, 90, 90));
    painter.setPen(Qt::black);
    painter.setClipRect(kKeyboardWidth, 0, view.width, kRulerHeight);
    for (const auto& bar : bars) {
        // Each number sits three pixels right of its line in an 80-pixel box, and the clip keeps
        // it out of the corner over the keyboard.
        if (bar.labelled)
            painter.drawText(QRect(kKeyboardWidth + bar.x + 3, 0, 80, kRulerHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(bar.bar));
    }
    if (scene.playTick) {
        const int x = kKeyboardWidth + static_cast<int>(view.XAt(static_cast<double>(*scene.playTick)));
        // A downward triangle whose tip near the ruler's bottom is at x + 1, centred over the
        // two-pixel playhead line in the note area.
        const QPoint head[] = {{x - 5, 0}, {x + 6, 0}, {x + 1, kRulerHeight - 2}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 30, 30));
        painter.drawPolygon(head, 3);
    }
    painter.setClipping(false);
}

}  // namespace

void PaintRoll(QImage& image, const RollScene& scene, RollBarCache& cache)
{
    const int width = image.width();
    const int height = image.height();
    // Each Pixels clips to its own area, so the four areas never overlap. The notes are written
    // before the QPainter is opened, and that painter then serves the keyboard and ruler text.
    PaintNotes(Pixels(image, QRect(kKeyboardWidth, kRulerHeight, width - kKeyboardWidth, height - kRulerHeight)), scene,
               cache);
    QPainter painter(&image);
    PaintKeyboard(Pixels(image, QRect(0, kRulerHeight, kKeyboardWidth, height - kRulerHeight)), painter, scene);
    PaintRuler(Pixels(image, QRect(kKeyboardWidth, 0, width - kKeyboardWidth, kRulerHeight)), painter, scene);
    // The corner over the keyboard gets the ruler's background, with the ruler's bottom line and
    // the keyboard's right line meeting there.
    const Pixels corner(image, QRect(0, 0, kKeyboardWidth, kRulerHeight));
    corner.Fill(0, 0, kKeyboardWidth, kRulerHeight, qRgb(236, 236, 240));
    corner.Fill(0, kRulerHeight - 1, kKeyboardWidth, 1, qRgb(120, 120, 120));
    corner.Fill(kKeyboardWidth - 1, 0, 1, kRulerHeight, qRgb(120, 120, 120));
}

}  // namespace tamsel::app
