#include "aids/GiraffeFloat.hpp"

#include "platform/Services.hpp"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pondril {

namespace {

// The badge's drop shadow, as Qt draws it, kept for as long as the badge looks the same. Qt's
// own effect renders the badge and blurs it again whenever anything under the badge repaints,
// as the map does with every edit.
class BadgeShadow final : public QGraphicsDropShadowEffect {
public:
    explicit BadgeShadow(GiraffeFloat* badge) : QGraphicsDropShadowEffect(badge), badge_(badge) {}

protected:
    void draw(QPainter* painter) override {
        const QTransform world = painter->worldTransform();
        const qreal ratio = painter->device()->devicePixelRatio();
        // Drawn at whole pixels, the shadow looks the same wherever the badge stands.
        const bool whole = world.type() <= QTransform::TxTranslate &&
                           world.dx() == std::floor(world.dx()) &&
                           world.dy() == std::floor(world.dy());
        if (!whole) {
            QGraphicsDropShadowEffect::draw(painter);
            return;
        }
        const QRect area = boundingRectFor(world.mapRect(QRectF(badge_->rect()))).toAlignedRect();
        const Key key{badge_->faceKey(), ratio, area.size()};
        if (drawn_.isNull() || key_ != key) {
            // Qt's effect draws at the area's place in the painter's untransformed
            // coordinates; the window moves that place to the image's origin.
            QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter imagePainter(&image);
            imagePainter.setWindow(area);
            imagePainter.setViewport(QRect(QPoint(), area.size()));
            QGraphicsDropShadowEffect::draw(&imagePainter);
            imagePainter.end();
            drawn_ = QPixmap::fromImage(std::move(image));
            key_ = key;
        }
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(area.topLeft(), drawn_);
        painter->setWorldTransform(world);
    }

private:
    struct Key {
        qint64 face = 0;
        qreal ratio = 0;
        QSize size;
        bool operator==(const Key&) const = default;
    };
    GiraffeFloat* badge_;
    QPixmap drawn_;
    Key key_;
};

} // namespace

GiraffeFloat::GiraffeFloat(Services& services, QPointF bottomLeft, QWidget* parent)
    : QAbstractButton(parent), services_(services), nodAnimation_(new QVariantAnimation(this)),
      picture_(QStringLiteral(":/AppIcon.svg")) {
    // Never takes the keyboard from the map.
    setFocusPolicy(Qt::NoFocus);
    setToolTip("长颈鹿陪你想 · 点击灵感抽签 · 拖动换位置");
    setAccessibleName("长颈鹿灵感助手");
    resize(side, side);
    placeBottomLeft(bottomLeft);

    auto* shadow = new BadgeShadow(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.14f));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2); // 2 points below the badge
    setGraphicsEffect(shadow);

    nodAnimation_->setDuration(600);
    nodAnimation_->setStartValue(0.0);
    nodAnimation_->setKeyValueAt(0.3, -0.07);
    nodAnimation_->setKeyValueAt(0.65, 0.06);
    nodAnimation_->setEndValue(0.0);
    connect(nodAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        rotation_ = v.toDouble();
        update();
    });
    connect(nodAnimation_, &QVariantAnimation::finished, this, [this] {
        rotation_ = 0;
        update();
    });
    // Assistive technologies press the button without a mouse.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (tapped)
            tapped();
    });
    if (parent)
        parent->installEventFilter(this);
}

QPoint GiraffeFloat::bottomLeft() const {
    const int parentHeight = parentWidget() ? parentWidget()->height() : height();
    return QPoint(x(), parentHeight - (y() + height()));
}

void GiraffeFloat::placeBottomLeft(QPointF bottomLeft) {
    const double parentHeight = parentWidget() ? parentWidget()->height() : height();
    move(static_cast<int>(std::lround(bottomLeft.x())),
         static_cast<int>(std::lround(parentHeight - side - bottomLeft.y())));
}

void GiraffeFloat::storePosition() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const QPoint corner = bottomLeft();
    services_.setDefaultValue("giraffeX", corner.x() / std::max(1.0, parent->width() - 56.0));
    services_.setDefaultValue("giraffeY", corner.y() / std::max(1.0, parent->height() - 56.0));
}

void GiraffeFloat::nod() {
    nodAnimation_->stop();
    nodAnimation_->start();
}

const QPixmap& GiraffeFloat::face() {
    // Its shadow paints the badge afresh whenever anything under it repaints, and the disc
    // and the picture cost more than the rest of a map's small edit: they are drawn once
    // for each tilt and copied after that.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (face_.isNull() || face_.size() != pixels || face_.devicePixelRatio() != ratio ||
        faceRotation_ != rotation_) {
        face_ = QPixmap(pixels);
        face_.setDevicePixelRatio(ratio);
        face_.fill(Qt::transparent);
        QPainter painter(&face_);
        paintFace(painter);
        faceRotation_ = rotation_;
    }
    return face_;
}

qint64 GiraffeFloat::faceKey() {
    return face().cacheKey();
}

void GiraffeFloat::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, face());
}

void GiraffeFloat::paintFace(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The tilt is counter-clockwise positive; the painter turns clockwise.
    const QPointF center = QRectF(rect()).center();
    painter.translate(center);
    painter.rotate(-rotation_ * 180.0 / std::numbers::pi);
    painter.translate(-center);

    // The white disc with its white border of 2 drawn inside the edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));

    if (picture_.isValid()) {
        const QRectF inner = QRectF(rect()).adjusted(3, 3, -3, -3);
        QPainterPath clip;
        clip.addRoundedRect(inner, 24, 24);
        painter.setClipPath(clip);
        picture_.setAspectRatioMode(Qt::IgnoreAspectRatio);
        picture_.render(&painter, inner);
    }
}

bool GiraffeFloat::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void GiraffeFloat::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    start_ = event->globalPosition();
    original_ = bottomLeft();
    moved_ = false;
    event->accept();
}

void GiraffeFloat::mouseMoveEvent(QMouseEvent* event) {
    QWidget* parent = parentWidget();
    if (!(event->buttons() & Qt::LeftButton) || !parent)
        return;
    const double dx = event->globalPosition().x() - start_.x();
    const double dy = start_.y() - event->globalPosition().y(); // upwards positive
    if (std::hypot(dx, dy) < 4 && !moved_)
        return;
    moved_ = true;
    const double w = parent->width();
    const double h = parent->height();
    // At least 12 from the sides, 38 above the bottom and 64 below the top.
    const double x = std::min(std::max(12.0, original_.x() + dx), w - 68);
    const double y = std::min(std::max(38.0, original_.y() + dy), h - 120);
    placeBottomLeft(QPointF(x, y));
}

void GiraffeFloat::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (moved_)
        storePosition();
    else if (tapped)
        tapped();
}

bool GiraffeFloat::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the distance to the parent's right and bottom edges; the stored fractions stay.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        const QSize old = resize->oldSize();
        if (old.isValid())
            move(pos() + QPoint(resize->size().width() - old.width(),
                                resize->size().height() - old.height()));
    }
    return QAbstractButton::eventFilter(watched, event);
}

} // namespace pondril
