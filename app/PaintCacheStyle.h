// A style over Fusion that paints the window's tall frames, scroll bars and edit panels again
// from the pixels it made last time, while nothing that decides those pixels has changed.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProxyStyle>

#include <functional>
#include <map>
#include <tuple>

namespace quorvel {

// Fusion draws a frame or a scroll bar taller than 96 rows with lines and fills that the
// raster engine hands to its thread pool row by row, which costs far more than the pixels:
// most of a whole-window repaint; and an edit's panel as an antialiased rounded rectangle,
// which costs nearly as much again. This style keeps, per widget and element (and tab), the pixels
// of the last drawing together with everything they came from: the element's options, the widget's
// palettes and the pixels beneath it. While all of that is the same, the kept pixels are put back
// as they are; otherwise the element is drawn anew over a copy of what lies beneath and kept.
// Either way the window gets the pixels Fusion would draw.
class PaintCacheStyle final : public QProxyStyle {
public:
    // Over a Fusion style of its own.
    PaintCacheStyle();

    // Whether the application's style is Fusion, the one whose drawing this style knows to
    // depend on nothing but what it compares.
    static bool suitsApplicationStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

    // How many times an element was put back from the kept pixels.
    int reusedPaints() const { return reused_; }

private:
    struct Kept {
        QByteArray inputs; // the options and palettes the pixels were drawn from
        QImage beneath;    // what the device held beneath the element
        QImage painted;    // the element drawn over it
    };

    // False when the element must be drawn as usual: a painter this style cannot read back
    // or an option type it does not compare.
    struct Element {
        int id;
        int index = 0;  // tells apart elements of one kind drawn for one widget, as tabs
        int margin = 0; // how far the drawing reaches beyond the option's rectangle
    };

    bool paintKept(Element element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget, const std::function<void(QPainter*)>& draw) const;
    // Paints from what is kept where `keep` says it may and paintKept can; else draws anew.
    // `draw` becomes a std::function only for an element that is kept: every other draw call
    // of the style comes through here too.
    template <typename Draw>
    void drawKeptOr(bool keep, Element element, const QStyleOption* option, QPainter* painter,
                    const QWidget* widget, const Draw& draw) const;

    mutable std::map<std::tuple<const QWidget*, int, int>, Kept> kept_;
    mutable bool drawingKept_ = false;
    mutable int reused_ = 0;
};

} // namespace quorvel
