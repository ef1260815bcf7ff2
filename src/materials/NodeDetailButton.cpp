/*
 * Draws a small graphics-scene button with an optional SVG symbol and an optional title, both in
 * its tint colour, and runs its callback on a click. Symbol pictures come from a process-wide
 * cache keyed by name and colour. The title is laid out once into a QStaticText and laid out again
 * only after setTitle or setFont clears prepared_. The press, move and release handlers keep
 * pressed_, which darkens the drawing; a release inside the button after a press calls invoke.
 */
#include "materials/NodeDetailButton.hpp"

#include "editor/SelectionCanvas.hpp"
#include "editor/SmallText.hpp"

#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

// Resources linked from a static library need an explicit start.
static void initIconResources() {
    Q_INIT_RESOURCE(pondril);
}

namespace pondril {

namespace {

// One renderer per symbol and colour: the pictures are black, recoloured once on loading.
QSvgRenderer* symbolRenderer(const QString& name, const QColor& color) {
    // Kept for the life of the process, past the application object.
    static auto* cache = new QHash<QString, QSvgRenderer*>;
    // The key joins name and ARGB colour, so "mic" in opaque red gives "mic|#ffff0000", and each
    // tint of one symbol gets its own renderer.
    QString key = name + '|' + color.name(QColor::HexArgb);
    auto found = cache->find(key);
    if (found != cache->end())
        return *found;
    // The static's initializer runs the resource start once, on the first cache miss, before any
    // icon file is opened.
    static bool resourcesReady = (initIconResources(), true);
    (void)resourcesReady;
    QFile file(":/icons/" + name + ".svg");
    QByteArray svg;
    // An unreadable file leaves svg empty, and that renderer is still cached, so the file is not
    // tried again.
    if (file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    // Only the literal "#000" is replaced, and HexRgb drops the tint's alpha from the picture.
    svg.replace("#000", color.name(QColor::HexRgb).toLatin1());
    auto* renderer = new QSvgRenderer(svg);
    cache->insert(key, renderer);
    return renderer;
}

} // namespace

NodeDetailButton::NodeDetailButton(const QRectF& frame, QGraphicsItem* parent)
    : QGraphicsItem(parent), size_(frame.size()) {
    setPos(frame.topLeft());
    setAcceptedMouseButtons(Qt::LeftButton);
}

void NodeDetailButton::invoke() {
    if (callback)
        callback();
}

void NodeDetailButton::setTitle(const QString& title) {
    title_ = title;
    // Clearing prepared_ makes the next paint lay the title out again with the current text and
    // font.
    prepared_ = false;
    update();
}

void NodeDetailButton::setFont(const QFont& font) {
    font_ = font;
    prepared_ = false;
    update();
}

void NodeDetailButton::setContentTint(const QColor& tint) {
    // The tint changes no layout, so the prepared title is kept.
    tint_ = tint;
    update();
}

void NodeDetailButton::setSymbol(const QString& name) {
    symbol_ = name;
    update();
}

void NodeDetailButton::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    QColor color = tint_;
    if (pressed_)
        color = color.darker(150);
    // Where the symbol or the title would be too small to read, each gives way to a bar, as the
    // node's own text does at that size.
    const qreal detail = option->levelOfDetailFromTransform(painter->worldTransform());
    if (!symbol_.isEmpty()) {
        // The symbol is at most 14 square and centred: a 40 by 10 button gives a 10-point icon at
        // (15, 0).
        qreal side = std::min<qreal>(14, size_.height());
        QRectF icon((size_.width() - side) / 2, (size_.height() - side) / 2, side, side);
        if (glyphsReadable(side, detail))
            symbolRenderer(symbol_, color)->render(painter, icon);
        else
            drawLineBar(*painter, icon, QPointF(), side, color);
    }
    if (!title_.isEmpty()) {
        // Without a set font, a default QFont is built on every paint of a title.
        const QFont font = font_ ? *font_ : QFont();
        if (!prepared_) {
            if (!shownTitle_) {
                shownTitle_ = std::make_unique<QStaticText>();
                shownTitle_->setTextFormat(Qt::PlainText);
                shownTitle_->setPerformanceHint(QStaticText::AggressiveCaching);
            }
            shownTitle_->setText(title_);
            shownTitle_->prepare(QTransform(), font);
            prepared_ = true;
        }
        const QSizeF titleSize = shownTitle_->size();
        // The title starts at the left edge and is centred vertically.
        const QPointF origin(0, (size_.height() - titleSize.height()) / 2);
        const qreal textSize = glyphSize(font);
        if (!glyphsReadable(textSize, detail)) {
            drawLineBar(*painter, QRectF(QPointF(), titleSize), origin, textSize, color);
            return;
        }
        painter->setFont(font);
        painter->setPen(color);
        painter->drawStaticText(origin, *shownTitle_);
    }
}

void NodeDetailButton::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void NodeDetailButton::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // Dragging out of the button while pressed un-darkens it, and dragging back darkens it again.
    bool inside = boundingRect().contains(event->pos());
    if (inside != pressed_) {
        pressed_ = inside;
        update();
    }
}

void NodeDetailButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // A click needs both the press and the release inside the button.
    bool clicked = pressed_ && boundingRect().contains(event->pos());
    pressed_ = false;
    update();
    if (clicked) {
        ItemHandlerScope scope(this);
        invoke();
    }
}

} // namespace pondril
