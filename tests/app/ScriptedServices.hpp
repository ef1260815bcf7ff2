#pragma once

#include "platform/Services.hpp"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pondril::test {

// Services for tests: alerts and panels answer from queued scripts and are recorded, the
// pasteboard and the user defaults live in memory, and nothing ever blocks. Each alert and
// panel behaves as a modal dialog does: a dialog window opens over the given parent, a nested
// event loop runs (deleting what was deleted "later", delivering queued calls), and from inside
// that loop the user clicks in the dialog and the answer is given.
class ScriptedServices : public Services {
public:
    std::vector<AlertRequest> alerts;
    std::deque<AlertResponse> alertAnswers;   // default: the first button
    std::deque<QStringList> openAnswers;      // default: cancelled
    std::deque<QString> saveAnswers;          // an empty answer: cancelled
    std::vector<OpenPanelRequest> openPanels; // every panel shown, in order
    std::vector<SavePanelRequest> savePanels;
    std::vector<QString> openedFiles;
    bool openFileSucceeds = true; // what opening a file in its application reports
    QVariantMap defaults;
    int terminateRequests = 0;

    AlertResponse alert(QWidget* parent, const AlertRequest& request) override {
        alerts.push_back(request);
        return modal(parent, [&] {
            if (alertAnswers.empty())
                return AlertResponse{0, request.textField.value_or(QString())};
            AlertResponse answer = alertAnswers.front();
            alertAnswers.pop_front();
            return answer;
        });
    }
    QStringList openPanel(QWidget* parent, const OpenPanelRequest& request) override {
        openPanels.push_back(request);
        return modal(parent, [&] {
            if (openAnswers.empty())
                return QStringList{};
            QStringList answer = openAnswers.front();
            openAnswers.pop_front();
            return answer;
        });
    }
    std::optional<QString> savePanel(QWidget* parent, const SavePanelRequest& request) override {
        savePanels.push_back(request);
        return modal(parent, [&]() -> std::optional<QString> {
            if (saveAnswers.empty())
                return std::nullopt;
            QString answer = saveAnswers.front();
            saveAnswers.pop_front();
            if (answer.isEmpty())
                return std::nullopt;
            return answer;
        });
    }
    const QMimeData* pasteboard() override { return clipboard_.get(); }
    void writePasteboard(QMimeData* data) override { clipboard_.reset(data); }
    QVariant defaultValue(const QString& key) override { return defaults.value(key); }
    void setDefaultValue(const QString& key, const QVariant& value) override {
        defaults[key] = value;
    }
    bool openFile(const QString& path) override {
        openedFiles.push_back(path);
        return openFileSucceeds;
    }

    // The input method: `compose` shows text being composed in the focused control; under
    // IBus a commit sends there the text last composed, under Fcitx 5 only a reset does.
    // `cancelComposition` takes the composition away without a commit (Escape), and under
    // IBus the text stays kept for the next commit, as Qt's IBus plugin keeps it;
    // `chooseComposition` commits it as the input method itself does (the Space that
    // chooses a candidate).
    enum class InputMethod { IBus, Fcitx };
    InputMethod inputMethod = InputMethod::IBus;
    QString composing;
    QString kept; // IBus: what the next commit sends
    int resets = 0;
    void compose(const QString& text) {
        composing = kept = text;
        QInputMethodEvent step(text, {});
        sendToFocus(step);
    }
    void cancelComposition() {
        composing.clear();
        if (inputMethod == InputMethod::Fcitx)
            kept.clear();
        QInputMethodEvent step;
        sendToFocus(step);
    }
    void chooseComposition() {
        kept.clear();
        sendCommit(std::exchange(composing, QString()));
    }
    void commitComposition() override {
        if (inputMethod == InputMethod::Fcitx)
            return;
        composing.clear();
        sendCommit(std::exchange(kept, QString()));
    }
    void resetComposition() override {
        ++resets;
        kept.clear();
        const QString open = std::exchange(composing, QString());
        if (inputMethod == InputMethod::Fcitx)
            sendCommit(open);
    }
    void terminate() override { ++terminateRequests; }

private:
    static void sendToFocus(QInputMethodEvent& event) {
        if (QObject* focus = QGuiApplication::focusObject())
            QCoreApplication::sendEvent(focus, &event);
    }
    static void sendCommit(const QString& text) {
        if (text.isEmpty())
            return;
        QInputMethodEvent commit;
        commit.setCommitString(text);
        sendToFocus(commit);
    }

    // Opens a stand-in dialog over `parent`, runs a nested event loop and, from inside it,
    // clicks in the dialog, takes the answer and leaves the loop, as QDialog::exec() returns.
    template <class Answer> auto modal(QWidget* parent, Answer answer) -> decltype(answer()) {
        // On the heap: the parent may go while the dialog is open, and takes the dialog along.
        QPointer<QDialog> dialog = new QDialog(parent);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->resize(240, 120);
        dialog->show();
        std::optional<decltype(answer())> result;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            if (dialog)
                click(dialog, QPoint(120, 60));
            result = answer();
            loop.quit();
        });
        loop.exec();
        delete dialog.data();
        return std::move(*result);
    }

    // A left click at `at` in `widget`, as the window system delivers it.
    static void click(QWidget* widget, QPoint at) {
        const QPointF global = widget->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    std::unique_ptr<QMimeData> clipboard_ = std::make_unique<QMimeData>();
};

} // namespace pondril::test
