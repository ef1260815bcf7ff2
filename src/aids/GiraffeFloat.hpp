#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QPointF>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include <functional>

namespace pondril {

class Services;

// The giraffe badge floating over the window's content. It can be dragged anywhere within
// margins of its parent, keeps its distance to the parent's right and bottom edges when the
// parent is resized, and nods on request. Its place is kept as fractions in the user defaults
// `giraffeX` and `giraffeY`.
//
// Positions in its interface are measured like the stored fractions: x from the parent's left
// edge, y from the parent's bottom edge up to the badge's bottom edge.
class GiraffeFloat : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 56;

    // `bottomLeft`: the badge's lower left corner, y measured up from the parent's bottom.
    GiraffeFloat(Services& services, QPointF bottomLeft, QWidget* parent);

    // Run when the badge is clicked without dragging.
    std::function<void()> tapped;

    // Writes the badge's place as fractions of the room it can move in.
    void storePosition();
    // Rocks the badge briefly; a nod that starts while another runs replaces it.
    void nod();

    // The badge's lower left corner, y measured up from the parent's bottom.
    QPoint bottomLeft() const;
    bool nodding() const { return nodAnimation_->state() == QAbstractAnimation::Running; }
    // The current tilt in radians, counter-clockwise positive.
    double rotation() const { return rotation_; }
    bool hasPicture() const { return picture_.isValid(); }
    // Stands for the badge's look at its present tilt and size: it changes when the look
    // does.
    qint64 faceKey();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBottomLeft(QPointF bottomLeft);
    // The badge as it looks now, drawn afresh only when its tilt or size changed.
    const QPixmap& face();
    void paintFace(QPainter& painter);

    Services& services_;
    QPointF start_;   // pointer position at the press, in global coordinates
    QPoint original_; // the badge's lower left corner at the press
    bool moved_ = false;
    QVariantAnimation* nodAnimation_; // a child, so it goes with the badge
    double rotation_ = 0;
    QSvgRenderer picture_;
    // The badge as last painted, for its tilt at the time: the map under it repaints with
    // every edit, and the badge with it.
    QPixmap face_;
    double faceRotation_ = 0;
};

} // namespace pondril
