#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

namespace pondril {

// A small floating panel shown beside a rectangle of another view, on a preferred edge.
// It is a frameless top-level window of its own. It closes when the user presses the mouse
// in another window of the program (not in a menu or a modal dialog, such as the panels and
// alerts it opened itself), and a transient one also when the user turns to another program.
// It never takes the keyboard unless its content asks for it, so a search field keeps typing
// while results show. Escape closes it when no control takes the key, pressed in the popover or
// in the window it belongs to; one that had the keyboard gives it back to that window.
class Popover : public QWidget {
    Q_OBJECT
public:
    enum class Edge { minX, maxX, minY, maxY };
    enum class Behaviour { semiTransient, transient };

    explicit Popover(QWidget* content, QSize contentSize, QWidget* parent = nullptr,
                     Behaviour behaviour = Behaviour::semiTransient);
    ~Popover() override;

    // Replaces the content (the old one is deleted) and resizes to `contentSize`.
    void setContent(QWidget* content, QSize contentSize);
    QWidget* content() const { return content_; }
    // Resizes the popover; a shown one keeps its place beside its anchor.
    void setContentSize(QSize size);

    // Shows the popover next to `bounds` (in `anchor`'s coordinates) on `edge`, centred along
    // that edge and kept on the screen.
    void showRelativeTo(const QRect& bounds, QWidget* anchor, Edge edge);
    bool isShown() const { return isVisible(); }
    // Closes it; `onClose` runs once for every close, by the user or by code.
    void closePopover();

    std::function<void()> onClose;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Whether a press on `pressed` is the user working in another window of the program.
    bool pressedElsewhere(const QWidget* pressed) const;
    // Whether `event`, reaching `watched`, is an Escape that no control of its window took.
    bool untakenEscape(const QObject* watched, const QEvent* event) const;
    QWidget* ownerWindow() const;
    // Where the popover's top-left corner goes, at `size`, beside the rectangle it was last
    // shown against.
    QPoint placeFor(QSize size) const;

    QPointer<QWidget> content_;
    QPointer<QWidget> anchor_;
    bool anchoredToWidget_ = false; // else the bounds are in global coordinates
    QRect anchorBounds_;
    Edge edge_ = Edge::maxY;
};

} // namespace pondril
