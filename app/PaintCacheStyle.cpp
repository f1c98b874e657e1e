// The window's tall frames, scroll bars and edit panels painted again from kept pixels while
// their options, palettes and backdrop are unchanged.
#include "app/PaintCacheStyle.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace quorvel {

namespace {

constexpr auto kFusion = QLatin1StringView("fusion");

// An element is kept twice, with its backdrop: up to a million pixels (8 MiB together), the
// frames of a window grown to many times its designed size; larger ones are drawn as before.
constexpr qsizetype kMostPixelsKept = 1 << 20;

// The bytes of every value an element's drawing reads.
class Inputs {
public:
    template <typename T> Inputs& operator<<(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    Inputs& operator<<(const QRect& rect) {
        return *this << rect.left() << rect.top() << rect.width() << rect.height();
    }
    Inputs& operator<<(const QSize& size) { return *this << size.width() << size.height(); }
    Inputs& operator<<(const QPalette& palette) {
        return *this << palette.cacheKey() << static_cast<int>(palette.currentColorGroup());
    }
    Inputs& operator<<(const QString& text) {
        *this << text.size();
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return *this;
    }

    QByteArray bytes;
};

// What Fusion reads for the element: its options and the palettes of the widget and of the
// two widgets around it (a scroll bar takes the colour of its scroll area's view); empty for
// an option type not compared here.
QByteArray inputsOf(int element, const QStyleOption& option, const QWidget* widget) {
    Inputs inputs;
    inputs << element << option.version << option.type << static_cast<int>(option.state)
           << static_cast<int>(option.direction) << option.rect << option.palette
           << static_cast<const void*>(option.styleObject);
    const QWidget* around = widget;
    for (int level = 0; level < 3 && around != nullptr; ++level, around = around->parentWidget()) {
        inputs << around->palette();
    }
    if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(&option)) {
        inputs << static_cast<int>(slider->subControls)
               << static_cast<int>(slider->activeSubControls)
               << static_cast<int>(slider->orientation) << slider->minimum << slider->maximum
               << static_cast<int>(slider->tickPosition) << slider->tickInterval
               << slider->upsideDown << slider->sliderPosition << slider->sliderValue
               << slider->singleStep << slider->pageStep << slider->notchTarget
               << slider->dialWrapping << static_cast<int>(slider->keyboardModifiers);
    } else if (const auto* pane = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(&option)) {
        inputs << pane->lineWidth << pane->midLineWidth << static_cast<int>(pane->shape)
               << pane->tabBarSize << pane->rightCornerWidgetSize << pane->leftCornerWidgetSize
               << pane->tabBarRect << pane->selectedTabRect;
    } else if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(&option)) {
        inputs << static_cast<int>(tab->shape) << tab->text << tab->icon.cacheKey() << tab->row
               << static_cast<int>(tab->position) << static_cast<int>(tab->selectedPosition)
               << static_cast<int>(tab->cornerWidgets) << tab->iconSize << tab->documentMode
               << tab->leftButtonSize << tab->rightButtonSize << static_cast<int>(tab->features)
               << tab->tabIndex << widget->font().key(); // the label's letters
    } else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(&option)) {
        inputs << frame->lineWidth << frame->midLineWidth << static_cast<int>(frame->features)
               << static_cast<int>(frame->frameShape);
    } else {
        return {};
    }
    return inputs.bytes;
}

bool fits(const QImage& device, const QRect& area, const QImage& kept) {
    return kept.size() == area.size() && kept.format() == device.format();
}

// Hands `row(device pixels, kept pixels, bytes)` each row of `changed`, a part of `area`,
// with the kept image's pixels at the same place (`Kept` is QImage or const QImage); stops
// at the first row that gives false.
template <typename Kept, typename Row>
bool everyRow(const QImage& device, const QRect& area, const QRegion& changed, Kept& kept,
              Row row) {
    for (const QRect& part : changed) {
        const auto bytes = static_cast<std::size_t>(part.width()) * 4;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            if (!row(device.constScanLine(y) + part.left() * 4,
                     kept.scanLine(y - area.top()) + (part.left() - area.left()) * 4, bytes)) {
                return false;
            }
        }
    }
    return true;
}

// Whether the device holds the kept backdrop within `changed`.
bool sameWithin(const QImage& device, const QRect& area, const QRegion& changed,
                const QImage& kept) {
    return fits(device, area, kept) &&
           everyRow(device, area, changed, kept,
                    [](const uchar* shown, const uchar* beneath, std::size_t bytes) {
                        return std::memcmp(shown, beneath, bytes) == 0;
                    });
}

// The device's pixels within `changed` copied into the kept backdrop.
void takeUp(const QImage& device, const QRect& area, const QRegion& changed, QImage& kept) {
    everyRow(device, area, changed, kept,
             [](const uchar* shown, uchar* beneath, std::size_t bytes) {
                 std::memcpy(beneath, shown, bytes);
                 return true;
             });
}

} // namespace

PaintCacheStyle::PaintCacheStyle() : QProxyStyle(QStyleFactory::create(kFusion)) {}

bool PaintCacheStyle::suitsApplicationStyle() {
    return QApplication::style()->name().compare(kFusion, Qt::CaseInsensitive) == 0;
}

template <typename Draw>
void PaintCacheStyle::drawKeptOr(bool keep, Element element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget, const Draw& draw) const {
    if (!keep || !paintKept(element, option, painter, widget, draw)) {
        draw(painter);
    }
}

void PaintCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    drawKeptOr(element == PE_Frame || element == PE_FrameTabWidget || element == PE_PanelLineEdit,
               {element}, option, painter, widget,
               [&](QPainter* onto) { QProxyStyle::drawPrimitive(element, option, onto, widget); });
}

void PaintCacheStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    // Controls are numbered apart from primitives and complex controls.
    constexpr int kControl = 2 << 20;
    // A tab bar's tabs are all drawn for the one widget: each is kept apart. A tab's outline
    // reaches over its neighbour by the tabs' overlap, which is kept with it.
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    const bool keep = element == CE_TabBarTab && tab != nullptr;
    drawKeptOr(keep,
               {kControl + static_cast<int>(element), keep ? tab->tabIndex : 0,
                keep ? pixelMetric(PM_TabBarTabOverlap, option, widget) : 0},
               option, painter, widget,
               [&](QPainter* onto) { QProxyStyle::drawControl(element, option, onto, widget); });
}

void PaintCacheStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    // Complex controls are numbered apart from primitives: kept under numbers of their own.
    constexpr int kComplex = 1 << 20;
    // A scroll bar that fades in and out is drawn from its animation's state, which is not
    // compared.
    drawKeptOr(
        control == CC_ScrollBar && !styleHint(SH_ScrollBar_Transient, option, widget),
        {kComplex + static_cast<int>(control)}, option, painter, widget,
        [&](QPainter* onto) { QProxyStyle::drawComplexControl(control, option, onto, widget); });
}

bool PaintCacheStyle::paintKept(Element element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget,
                                const std::function<void(QPainter*)>& draw) const {
    if (drawingKept_ || option == nullptr || widget == nullptr || option->rect.isEmpty()) {
        return false;
    }
    const QRect reach =
        option->rect.adjusted(-element.margin, -element.margin, element.margin, element.margin);
    // The backdrop is read from the device: only a raster image at one pixel a unit, the
    // element moved by whole pixels and lying on it whole.
    QPaintEngine* engine = painter->paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        engine->paintDevice() == nullptr || engine->paintDevice()->devType() != QInternal::Image) {
        return false;
    }
    const auto& device = *static_cast<const QImage*>(engine->paintDevice());
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate || device.devicePixelRatio() != 1.0 ||
        device.depth() != 32 || toDevice.dx() != std::round(toDevice.dx()) ||
        toDevice.dy() != std::round(toDevice.dy())) {
        return false;
    }
    const QRect area = toDevice.mapRect(reach);
    if (!device.rect().contains(area) ||
        static_cast<qsizetype>(area.width()) * area.height() > kMostPixelsKept) {
        return false;
    }
    QByteArray inputs = inputsOf(element.id, *option, widget);
    if (inputs.isEmpty()) {
        return false;
    }

    // Only what this paint may change is compared and taken up: elsewhere the device still
    // shows what was painted there before, not what lies beneath, as when a scroll bar
    // inside a frame is painted alone. Each pixel an element draws depends on the backdrop's
    // pixel there alone.
    const QRegion systemClip = engine->systemClip();
    const QRegion changed = systemClip.isEmpty() ? QRegion(area) : systemClip & area;
    Kept& kept = kept_[{widget, element.id, element.index}];
    if (kept.inputs != inputs || !sameWithin(device, area, changed, kept.beneath)) {
        kept.inputs = std::move(inputs);
        if (fits(device, area, kept.beneath)) {
            takeUp(device, area, changed, kept.beneath);
        } else {
            kept.beneath = device.copy(area);
        }
        kept.painted = kept.beneath.copy();
        QPainter onto(&kept.painted);
        onto.setRenderHints(painter->renderHints());
        onto.setPen(painter->pen());
        onto.setBrush(painter->brush());
        onto.setBrushOrigin(painter->brushOrigin());
        onto.setFont(painter->font());
        onto.setBackground(painter->background());
        onto.setBackgroundMode(painter->backgroundMode());
        onto.setLayoutDirection(painter->layoutDirection());
        onto.setOpacity(painter->opacity());
        onto.setCompositionMode(painter->compositionMode());
        onto.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));
        drawingKept_ = true;
        draw(&onto);
        drawingKept_ = false;
    } else {
        ++reused_;
    }
    // The kept pixels already hold the backdrop: they replace what is there, a rectangle of
    // the region being painted at a time, which the engine copies row by row; under a clip
    // of several rectangles it would blend them like any picture, through its thread pool.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->setOpacity(1.0);
    if (painter->hasClipping() || systemClip.rectCount() <= 1) {
        painter->drawImage(reach.topLeft(), kept.painted);
    } else {
        const QTransform toLogical = toDevice.inverted();
        for (const QRect& part : systemClip) {
            const QRect shared = part & area;
            if (!shared.isEmpty()) {
                const QRect logical = toLogical.mapRect(shared);
                painter->setClipRect(logical, Qt::ReplaceClip);
                painter->drawImage(logical.topLeft(), kept.painted,
                                   shared.translated(-area.topLeft()));
            }
        }
    }
    painter->restore();
    return true;
}

} // namespace quorvel
