#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

class QMimeData;
class QWidget;

namespace pondril {

// A modal alert: its message, informative text and buttons (the first is the default).
struct AlertRequest {
    QString message;
    QString informativeText;
    QStringList buttons; // empty: the platform's single default button
    bool critical = false;
    std::optional<QString> textField; // an editable field in the alert, with its initial text
};

struct AlertResponse {
    int button = 0;    // index into the request's buttons
    QString fieldText; // the text of the field, when the alert had one
};

struct OpenPanelRequest {
    QString title;
    QStringList nameFilters; // e.g. "图片 (*.png *.jpg)"
    bool multiple = false;
    bool directories = false;
    QString message; // a line of explanation shown in the panel
};

struct SavePanelRequest {
    QString title;
    QString proposedName;
    QStringList nameFilters;
    QString message; // a line of explanation shown in the panel
    // Added, after a dot, to a chosen name that has no extension of its own ("png" turns a typed
    // "plan" into "plan.png"); empty: the name stays as typed.
    QString defaultSuffix;
};

// Every platform service a test must control: alerts and panels, the pasteboard, user
// defaults and opening files. The real one wraps Qt; tests script one.
class Services {
public:
    virtual ~Services() = default;

    virtual AlertResponse alert(QWidget* parent, const AlertRequest& request) = 0;
    // Chosen files or folders; empty when the panel was cancelled.
    virtual QStringList openPanel(QWidget* parent, const OpenPanelRequest& request) = 0;
    // The chosen destination, with the request's default suffix; nothing when cancelled.
    virtual std::optional<QString> savePanel(QWidget* parent, const SavePanelRequest& request) = 0;

    // The general pasteboard. `write` replaces its whole content.
    virtual const QMimeData* pasteboard() = 0;
    virtual void writePasteboard(QMimeData* data) = 0; // takes ownership

    virtual QVariant defaultValue(const QString& key) = 0;
    virtual void setDefaultValue(const QString& key, const QVariant& value) = 0;

    // Opens a file in its default application.
    virtual bool openFile(const QString& path) = 0;

    // Asks the application to quit after the current event.
    virtual void terminate() = 0;

    // Has the input method commit the text it is composing into the focused control. Not
    // every input method does: fcitx5-qt ignores it.
    virtual void commitComposition() = 0;
    // Resets the input method. Fcitx 5 commits the text it is composing into the focused
    // control then; IBus drops it, and with it a composition it still keeps after it was
    // cancelled (Qt's IBus plugin sends that one with the next commit otherwise).
    virtual void resetComposition() = 0;
};

// The services of the running program: Qt dialogs, QClipboard, QSettings, QDesktopServices.
class QtServices : public Services {
public:
    AlertResponse alert(QWidget* parent, const AlertRequest& request) override;
    QStringList openPanel(QWidget* parent, const OpenPanelRequest& request) override;
    std::optional<QString> savePanel(QWidget* parent, const SavePanelRequest& request) override;
    const QMimeData* pasteboard() override;
    void writePasteboard(QMimeData* data) override;
    QVariant defaultValue(const QString& key) override;
    void setDefaultValue(const QString& key, const QVariant& value) override;
    bool openFile(const QString& path) override;
    void terminate() override;
    void commitComposition() override;
    void resetComposition() override;
};

} // namespace pondril
