// The one popover builder of the thinking aids' lists.
#include "aids/IdeaList.hpp"

#include "editor/App.hpp"
#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/PopoverList.hpp"
#include "platform/PlainText.hpp"
#include "platform/Popover.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QTextDocument>

namespace pondril {

namespace {

constexpr int listWidth = 410;
constexpr int rowPitch = 66;
constexpr int maximumHeight = 430;

// The row's two lines: the title in 12 medium, the subtitle in 10 and the secondary colour.
QString rowText(const IdeaRow& row) {
    auto colour = [](const QColor& c) {
        return c.name(QColor::HexArgb);
    };
    return QString("<div style=\"font-size:12px; font-weight:500; color:%1\">%2</div>"
                   "<div style=\"font-size:10px; color:%3\">%4</div>")
        .arg(colour(labelColor()), row.title.toHtmlEscaped(), colour(secondaryLabelColor()),
             row.subtitle.toHtmlEscaped());
}

} // namespace

IdeaButton::IdeaButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &IdeaButton::invoke);
}

void IdeaButton::invoke() {
    if (callback) {
        auto run = callback; // the action may close and delete the list holding this button
        run();
    }
}

void App::showIdeaRows(const QString& title, const std::vector<IdeaRow>& rows) {
    if (ideaPopover)
        ideaPopover->closePopover();

    auto* list = new FlippedView;
    list->setFixedSize(listWidth, static_cast<int>(rows.size()) * rowPitch + 48);
    auto* header = new QLabel(title, list);
    header->setFont(systemFont(12, QFont::Medium));
    QPalette palette = header->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor());
    header->setPalette(palette);
    header->setGeometry(14, 12, 382, 24);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* button = new IdeaButton(list);
        button->callback = rows[i].action;
        button->setGeometry(10, 44 + rowPitch * static_cast<int>(i), 390, 60);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(plainToolTip(rows[i].title));
        button->setStyleSheet(buttonStyle(labelColor(), controlBackgroundColor(), 8));
        // A button draws plain text only: the two styled lines are a label the clicks pass.
        auto* text = new QLabel(rowText(rows[i]), button);
        text->setTextFormat(Qt::RichText);
        text->setFont(systemFont(12)); // the family the two lines' sizes and weights apply to
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setGeometry(8, 0, 374, 60);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setObjectName("ideaRowText");
    }

    QScrollArea* scroller = popoverList(list, maximumHeight);

    if (ideaPopover)
        ideaPopover->deleteLater();
    ideaPopover =
        new Popover(scroller, scroller->size(), window.data(), Popover::Behaviour::transient);

    QWidget* anchor = ideaAnchorOverride.data();
    ideaAnchorOverride = nullptr;
    QRect bounds;
    if (anchor) {
        bounds = anchor->rect();
    } else if (auto field = selected ? fields.find(*selected) : fields.end();
               field != fields.end()) {
        // A node field is a canvas item: its bounds are given in the map view's coordinates.
        anchor = scroll->viewport();
        bounds = scroll->mapFromScene(field->second->frame()).boundingRect();
    } else {
        anchor = revisitButton;
        bounds = revisitButton->rect();
    }
    ideaPopover->showRelativeTo(bounds, anchor, Popover::Edge::maxX);
}

} // namespace pondril
