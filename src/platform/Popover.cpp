#include "platform/Popover.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace pondril {

Popover::Popover(QWidget* content, QSize contentSize, QWidget* parent, Behaviour behaviour)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The one-point margin around the content is the popover's edge, a grey that shows
    // against a white map; the content paints its own background.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.72f, 0.72f, 0.72f, 1.0f));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    setContent(content, contentSize);
    qApp->installEventFilter(this);
    // A press in another program reaches no event filter here; the program only learns that
    // it is no longer the active one.
    if (behaviour == Behaviour::transient)
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive && isVisible())
                        closePopover();
                });
}

Popover::~Popover() {
    qApp->removeEventFilter(this);
}

void Popover::setContent(QWidget* content, QSize contentSize) {
    if (content_ && content_ != content)
        delete content_.data();
    content_ = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
    setContentSize(contentSize);
}

void Popover::setContentSize(QSize size) {
    const QSize outer = size + QSize(2, 2);
    const bool anchorGone = anchoredToWidget_ && !anchor_;
    if (isVisible() && outer != this->size() && !anchorGone) {
        // The window system gets the new size and the place beside the anchor in one request.
        // A resize alone would send the position Qt last heard for the window, and that can be
        // stale: right after a window manager takes a shown window into its frame, the frame
        // may still stand at the screen's origin when Qt asks where the window is, and a
        // resize then moves the popover to the top-left corner. The fixed size is let go
        // first, since it would hold the geometry to the old size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setGeometry(QRect(placeFor(outer), outer));
    }
    setFixedSize(outer);
}

void Popover::showRelativeTo(const QRect& bounds, QWidget* anchor, Edge edge) {
    anchor_ = anchor;
    anchoredToWidget_ = anchor != nullptr;
    anchorBounds_ = bounds;
    edge_ = edge;
    move(placeFor(size()));
    show();
    raise();
}

QPoint Popover::placeFor(QSize size) const {
    const QRect global(anchor_ ? anchor_->mapToGlobal(anchorBounds_.topLeft())
                               : anchorBounds_.topLeft(),
                       anchorBounds_.size());
    QPoint at;
    switch (edge_) {
    case Edge::maxY:
        at = QPoint(global.x() + (global.width() - size.width()) / 2, global.bottom() + 1);
        break;
    case Edge::minY:
        at = QPoint(global.x() + (global.width() - size.width()) / 2, global.top() - size.height());
        break;
    case Edge::maxX:
        at = QPoint(global.right() + 1, global.y() + (global.height() - size.height()) / 2);
        break;
    case Edge::minX:
        at = QPoint(global.left() - size.width(),
                    global.y() + (global.height() - size.height()) / 2);
        break;
    }
    if (QScreen* screen = anchor_ ? anchor_->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        at.setX(
            std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        at.setY(
            std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    return at;
}

void Popover::closePopover() {
    hide();
}

bool Popover::event(QEvent* event) {
    // A platform that activates every window it shows, whatever its hints, would take the
    // keyboard from the control that had it; the owner gets it straight back.
    if (event->type() == QEvent::WindowActivate && testAttribute(Qt::WA_ShowWithoutActivating) &&
        (windowFlags() & Qt::WindowDoesNotAcceptFocus))
        if (QWidget* owner = ownerWindow())
            owner->activateWindow();
    return QWidget::event(event);
}

void Popover::hideEvent(QHideEvent* event) {
    // A popover that had the keyboard gives it back to its window, whose focus widget takes it
    // again; left alone, the window system would give it to no window of the program. Qt has
    // let go of the active widget by now, not yet of the focus window.
    if (windowHandle() && QGuiApplication::focusWindow() == windowHandle())
        if (QWidget* owner = ownerWindow())
            owner->activateWindow();
    QWidget::hideEvent(event);
    if (onClose) {
        auto callback = onClose; // the callback may replace or delete this popover's owner
        callback();
    }
}

bool Popover::pressedElsewhere(const QWidget* pressed) const {
    const QWidget* window = pressed->window();
    if (window == this || isAncestorOf(pressed) || window->windowType() == Qt::Popup)
        return false;
    // A modal panel or alert is the user answering a question, often one this popover asked
    // (its open panel, its alerts): working there is not working in the main window.
    if (window->isModal())
        return false;
    for (const QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget())
        if (owner == this)
            return false; // a window this popover opened
    return true;
}

QWidget* Popover::ownerWindow() const {
    return parentWidget() ? parentWidget()->window() : nullptr;
}

bool Popover::untakenEscape(const QObject* watched, const QEvent* event) const {
    if (event->type() != QEvent::KeyPress ||
        static_cast<const QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    // A key no widget accepts is handed on to each parent in turn and last to the window; a
    // control that acts on Escape itself, such as the search field clearing its text, stops
    // it before.
    return watched == this || (watched && watched == ownerWindow());
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (isVisible() && untakenEscape(watched, event)) {
        event->accept();
        closePopover();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // A press in another window of the program closes the popover; presses inside it,
        // in menus and in dialogs do not.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && pressedElsewhere(widget))
            closePopover();
    }
    return false;
}

} // namespace pondril
