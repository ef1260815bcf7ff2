/*
 * Checks that the map the app has built up step by step matches the same map drawn from nothing.
 * Each scene item becomes one text line holding its scene frame, text, colours and state, and the
 * lines are sorted so that item order never matters. differenceFromWholeDrawing fills a fresh
 * SelectionCanvas through a new DrawnMap from the app's layout and selection, then compares it
 * with the app's scene. The report also covers each node's field frame, chunks whose children fall
 * outside them, and the canvas size. All findings go into one stream and come back as a string
 * that is empty when the two drawings agree.
 */
#include "WholeDrawing.hpp"

#include "editor/BadgeItem.hpp"
#include "editor/ConnectorItem.hpp"
#include "editor/DrawnMap.hpp"
#include "editor/FieldEditor.hpp"
#include "editor/MapChunk.hpp"
#include "editor/MapLayout.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "materials/NodeDetailButton.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace pondril::test {

namespace {

// Numbers in their shortest exact form: quicker than a stream, as a map of thousands of items
// is described after every step of a long run.
void append(std::string& out, double value) {
    char buffer[32];
    // to_chars writes no terminator; its ptr marks one past the last character written, which is
    // all that is appended.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void append(std::string& out, const QPointF& p) {
    append(out, p.x());
    out += ',';
    append(out, p.y());
}

// Written as "x,y wxh", so a rectangle at (10,20) of size 30 by 40 reads "10,20 30x40".
void append(std::string& out, const QRectF& r) {
    append(out, r.topLeft());
    out += ' ';
    append(out, r.width());
    out += 'x';
    append(out, r.height());
}

void append(std::string& out, const QColor& colour) {
    static const char digits[] = "0123456789abcdef";
    // QRgb packs alpha, red, green and blue from the high byte down, so the eight nibbles come out
    // as #aarrggbb. Opaque red reads "#ffff0000".
    const QRgb rgba = colour.rgba();
    out += '#';
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(rgba >> shift) & 0xf];
}

// Quoted, so that an empty text still leaves a visible '' in the line and the fields on either
// side stay apart.
void append(std::string& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    out += '\'';
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    out += '\'';
}

} // namespace

std::string describe(const QPointF& p) {
    std::string out;
    append(out, p);
    return out;
}

std::string describe(const QRectF& r) {
    std::string out;
    append(out, r);
    return out;
}

std::vector<std::string> sceneLines(QGraphicsScene& scene) {
    std::vector<std::string> lines;
    // Neither ascending nor descending order is asked for; the lines are sorted at the end, so the
    // order items arrive in does not matter.
    for (QGraphicsItem* item : scene.items(Qt::SortOrder(-1))) {
        std::string out;
        // Room for a typical field line, which grows by many appends.
        out.reserve(160);
        switch (item->type()) {
        case map_item::NodeFieldType: {
            auto* field = static_cast<NodeField*>(item);
            out = "field ";
            append(out, field->frame());
            out += ' ';
            append(out, field->stringValue());
            out += ' ';
            append(out, field->placeholder());
            out += ' ' + std::to_string(field->font().weight()) + ' ' +
                   std::to_string(field->font().pixelSize()) + ' ';
            append(out, field->textColor());
            out += field->isEditable() ? " editable bg " : " read-only bg ";
            append(out, field->backgroundColor());
            out += " border ";
            append(out, field->borderWidth());
            out += ' ';
            append(out, field->borderColor());
            out += field->isVisible() ? " visible" : " hidden";
            break;
        }
        case map_item::DetailButtonType: {
            auto* button = static_cast<NodeDetailButton*>(item);
            out = "button ";
            append(out, button->frame());
            out += ' ';
            append(out, button->title());
            out += ' ';
            append(out, button->symbol());
            out += ' ';
            append(out, button->contentTint());
            out += ' ';
            append(out, button->accessibilityDescription());
            out += ' ';
            append(out, button->toolTip());
            break;
        }
        case map_item::BadgeType: {
            auto* badge = static_cast<BadgeItem*>(item);
            out = "badge ";
            append(out, badge->frame());
            out += ' ';
            append(out, badge->text());
            out += ' ';
            append(out, badge->textColor());
            break;
        }
        case map_item::ConnectorType: {
            auto* connector = static_cast<ConnectorItem*>(item);
            out = "connector";
            // Every connector is taken to hold at least four points; each one is mapped into scene
            // coordinates so that moving the item shows up in its line.
            for (int i = 0; i < 4; ++i) {
                out += ' ';
                append(out, connector->mapToScene(connector->points()[i]));
            }
            break;
        }
        // These item types add nothing to the line set; skipping them means two drawings may group
        // their items differently and still compare equal.
        case map_item::ChunkType:
        case map_item::ChunkContentType:
        case map_item::EditorClipType:
            continue; // grouping, and the text being edited, which the field holds too
        default:
            // A field editor is recognised by its class rather than by a type number; its text is
            // already in the field's own line.
            if (dynamic_cast<FieldEditor*>(item))
                continue;
            // Any other item still yields a line, so an item that only one drawing has makes the
            // two differ.
            out = "other item of type " + std::to_string(item->type());
        }
        lines.push_back(std::move(out));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

namespace {

// Every chunk holds all of its children inside its bounds.
void chunkFaults(QGraphicsScene& scene, std::ostream& out) {
    // Checks only the direct children of each chunk's content item, against the chunk's own scene
    // bounding rectangle.
    for (QGraphicsItem* item : scene.items(Qt::SortOrder(-1))) {
        auto* chunk = dynamic_cast<MapChunk*>(item);
        if (!chunk)
            continue;
        const QRectF bounds = chunk->sceneBoundingRect();
        for (QGraphicsItem* child : chunk->content()->childItems())
            if (!bounds.contains(child->sceneBoundingRect()))
                out << "chunk " << describe(bounds) << " lacks "
                    << describe(child->sceneBoundingRect()) << "\n";
    }
}

// Which node each field shows, by the frame of its field.
std::vector<std::string> fieldsByNode(const std::unordered_map<Uuid, NodeField*>& fields) {
    std::vector<std::string> out;
    out.reserve(fields.size());
    for (const auto& [id, field] : fields)
        out.push_back(id.toString() + " " + describe(field->frame()));
    std::sort(out.begin(), out.end());
    return out;
}

// The lines of one side that the other lacks, a few of them.
void listMissing(const char* side, const std::vector<std::string>& lines,
                 const std::vector<std::string>& other, std::ostream& out) {
    std::vector<std::string> only;
    // set_difference needs both inputs sorted, which sceneLines and fieldsByNode ensure. Repeated
    // lines count one by one, so a line held twice on one side and once on the other is listed
    // once.
    std::set_difference(lines.begin(), lines.end(), other.begin(), other.end(),
                        std::back_inserter(only));
    if (only.empty())
        return;
    out << only.size() << " only " << side << ":\n";
    // The full count is printed, but at most six example lines, to keep a failure message short.
    for (std::size_t i = 0; i < std::min<std::size_t>(only.size(), 6); ++i)
        out << "  " << only[i] << "\n";
}

void compare(const char* what, const std::vector<std::string>& shown,
             const std::vector<std::string>& whole, std::ostream& out) {
    if (shown == whole)
        return;
    out << what << " differ (" << shown.size() << " drawn, " << whole.size() << " whole)\n";
    listMissing("in the drawing", shown, whole, out);
    listMissing("in the whole drawing", whole, shown, out);
}

} // namespace

std::string differenceFromWholeDrawing(App& app) {
    // Items queued for deferred deletion are removed first; otherwise they would still be listed
    // in the app's scene.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::ostringstream out;
    chunkFaults(*app.canvas, out);

    SelectionCanvas scene;
    scene.setItemIndexMethod(QGraphicsScene::NoIndex); // only listed, never searched
    // Filled by the whole drawing with its own node-to-field map, which is compared with the
    // app's. It is declared before whole so that it outlives it.
    std::unordered_map<Uuid, NodeField*> fields;
    DrawnMap whole(fields);
    const MapLayout layout = layoutMap(app.roots, app.outline);
    whole.update(scene, layout, app.drawingContext());
    // The selection highlight is applied as well, because field colours appear in the lines.
    whole.highlight(app.selectedIDs, app.green);
    compare("items", sceneLines(*app.canvas), sceneLines(scene), out);
    compare("fields", fieldsByNode(app.fields), fieldsByNode(fields), out);
    // The expected canvas starts at the origin and has the layout's width and height.
    const QRectF canvas(0, 0, layout.width, layout.height);
    if (app.scroll->sceneRect() != canvas)
        out << "canvas " << describe(app.scroll->sceneRect()) << ", whole " << describe(canvas)
            << "\n";
    return out.str();
}

void expectLikeAWholeDrawing(App& app, const std::string& what) {
    // Labels any failure with what, so a long run shows which step broke the drawing.
    SCOPED_TRACE(what);
    const std::string difference = differenceFromWholeDrawing(app);
    // EXPECT rather than ASSERT, so the test keeps running after a mismatch and later steps are
    // still checked.
    EXPECT_TRUE(difference.empty()) << difference;
}

} // namespace pondril::test
